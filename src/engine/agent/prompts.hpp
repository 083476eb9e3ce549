// The two texts every agent step sends the model: the system text (who it is, what it may do,
// within which limits) and the user text (the request and everything the task has produced).
// Built fresh for every step from copies; nothing here takes a lock or touches a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activities/activity.hpp"
#include "settings/records.hpp"

namespace tevask::engine {

struct SystemTextInput {
  std::string_view shell = {};  // display name of the shell the commands are typed into
  bool consultations = false;
  std::string_view folder_context = {};  // empty: not shared, or nothing to say
  std::uint64_t commands = 0;            // the task's limits
  std::uint64_t reads = 0;
  std::uint64_t questions = 0;
  settings::AiAutonomy autonomy = settings::AiAutonomy::Delicate;
  std::uint64_t commands_used = 0;
  std::uint64_t consultations_used = 0;
  std::uint64_t questions_used = 0;
};

[[nodiscard]] std::string system_text(const SystemTextInput& in);

// One earlier request of the same terminal, as the model is told about it.
struct MemoryItem {
  std::string request;
  std::optional<std::string> last_change;
  std::string result;
  bool failed = false;
  bool operator==(const MemoryItem&) const = default;
};

// Whether `earlier` is remembered while `current` is interpreted: same folder and terminal,
// created before it, finished, no failure explanation, and asked of the same provider.
[[nodiscard]] bool is_memory_of(const activities::Activity& current,
                                const activities::Activity& earlier);
[[nodiscard]] MemoryItem memory_item(const activities::Activity& earlier);
// The compact JSON array of the items, in the given order.
[[nodiscard]] std::string memory_json(std::span<const MemoryItem> items);

// The folders whose AGENTS.md the step reads, from the working folder upward to the first one
// holding a ".git" entry (a folder, or the file of a linked work tree), both included, at most
// 8; the working folder alone when no folder up to the root holds one.
[[nodiscard]] std::vector<std::string> guide_folders(std::string_view working_dir);

// The local guides, given from the working folder upward: outermost first, joined by line
// feeds, each cut to 3000 characters and the whole to 6000.
[[nodiscard]] std::string join_guides(std::span<const std::string> working_folder_first);

struct UserTextInput {
  bool memory = false;                            // the option
  std::span<const MemoryItem> memory_items = {};  // oldest first
  bool guides = false;                            // the option
  bool share_project_context = false;
  settings::AiReadAccess read_access = settings::AiReadAccess::Allow;
  std::string_view guides_text = {};
};

[[nodiscard]] std::string user_text(const activities::Activity& activity, const UserTextInput& in);

// The end of a run's output as the model sees it: its last 60 lines and at most 5000
// characters, marked "[…]\n" when cut, or "(sin salida)"; with its leading line feed.
[[nodiscard]] std::string output_block(std::string_view output);

}  // namespace tevask::engine
