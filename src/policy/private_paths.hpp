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

// `is_private_path(parent / name)` for a `parent` already known not to be private: what a walk
// down a tree tests per entry without lowering the whole path again.
[[nodiscard]] bool is_private_child(const std::filesystem::path& parent, std::string_view name);

}  // namespace tevask::policy
