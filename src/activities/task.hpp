// The state of a multi-step agent task, and the operation it waits to have approved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

struct Proposal {
  std::string name;
  Json args;  // as the model gave it, null included
  std::string destination;

  bool operator==(const Proposal&) const = default;
  static Result<Proposal> deserialize(Json& value);
};

struct Task {
  std::vector<std::string> plan;
  std::uint64_t step = 0;  // counted from 1; 0 while there is no plan
  bool paused = false;
  std::uint32_t revision = 0;
  std::vector<std::string> changes;
  std::optional<Proposal> pending;
  std::string evidence;
  bool needs_check = false;
  bool continue_native = false;
  std::uint64_t calls = 0;

  bool operator==(const Task&) const = default;
  static Result<Task> deserialize(Json& value);
};

void write(json::Writer& w, const Proposal& proposal);
void write(json::Writer& w, const Task& task);

// Approval compares the arguments as JSON values: members in another order are still equal.
[[nodiscard]] bool same_proposal(const Proposal& a, const Proposal& b);

}  // namespace tevask::activities
