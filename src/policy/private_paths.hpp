// The names of files and folders that hold secrets: the agent's file tools never read them, and a
// command line that names one is delicate, since what it prints goes to the model.
#pragma once

#include <filesystem>
#include <string_view>

namespace tevask::policy {

// Whether one component (already lower-cased) is a private name on its own.
[[nodiscard]] bool is_private_name(std::string_view lowered);

// True when a component of `path` is a private name, or when consecutive components spell one
// of the private folders that take more than one name (".config/gh").
[[nodiscard]] bool is_private_path(const std::filesystem::path& path);

// The same for a path written in a command line, already lower-cased, with "/" between its
// components; costs no allocation, since a line has many words to test.
[[nodiscard]] bool is_private_text(std::string_view lowered);

// Whether a word of a command line names a private file in any of the ways a program takes a
// path: in any letter case, or after the "=" of "--file=.env", the ":" of "HEAD:.env", the
// "@" of "-w @.env" or the "," of a list.
[[nodiscard]] bool names_private_file(std::string_view word);

// Whether a word bash expands as a pattern ("cat .e*", "head /home/*/.s*/*") may become a
// private file's name. Relative patterns are expanded in `folder` as bash would (a leading dot
// matched only by a dot; too many entries to look at count as a private one). Where it is not
// expanded (no folder, a variable in it, a tilde) it may when a pattern of it that names more
// than wildcards matches a private name: ".e*" does, "*" alone does not.
[[nodiscard]] bool pattern_may_name_private(const std::filesystem::path& folder,
                                            std::string_view pattern);

// `is_private_path(parent / name)` for a `parent` already known not to be private: what a walk
// down a tree tests per entry without lowering the whole path again.
[[nodiscard]] bool is_private_child(const std::filesystem::path& parent, std::string_view name);

}  // namespace tevask::policy
