// Names from the user's own machine and project: recent folders, a package.json's scripts and
// dependencies, the programs a Node project installed, the hosts SSH knows, Makefile targets,
// a few Python modules, and the file extensions a command is likely to take. Each reads one
// small file or folder per request, caches nothing and gives fewer items on any failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "complete/item.hpp"

namespace tevask::complete {

// The recent folders whose last part matches `typed`, apart from the working folder and its
// own subfolders (the path source offers those); 30 below their fuzzy score.
[[nodiscard]] std::vector<ScoredItem> recent_folders(const CompletionContext& context,
                                                     std::string_view typed,
                                                     std::optional<char> opening);

// Names that came from a file are quoted for the shell: none can add anything to the line.
[[nodiscard]] std::vector<CompletionItem> script_items(const std::vector<std::string>& names,
                                                       bool powershell);
void append_script_items(std::vector<CompletionItem>& items, const std::vector<std::string>& names,
                         bool powershell);
[[nodiscard]] std::vector<CompletionItem> package_items(const std::filesystem::path& folder,
                                                        bool powershell);
[[nodiscard]] std::vector<CompletionItem> node_bin_programs(const std::filesystem::path& folder,
                                                            bool powershell);
[[nodiscard]] std::vector<CompletionItem> ssh_hosts(bool powershell);
[[nodiscard]] std::vector<CompletionItem> make_targets(const std::filesystem::path& folder);
[[nodiscard]] std::vector<CompletionItem> python_module_items();

// Lower-case extensions with their dot, for the file bonus of path completion.
[[nodiscard]] std::vector<std::string_view> extension_hints(std::string_view command);

// A small text file read whole: none when it is not a regular file, is larger than 4 MiB,
// cannot be read or is not valid UTF-8.
[[nodiscard]] std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace tevask::complete
