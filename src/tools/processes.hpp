// The process list of the tools panel: every running process with its parent, memory, processor
// use, listening TCP ports and a start time that tells a reused process id apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "host/proc_list.hpp"

namespace tevask::tools {

struct Process {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent;
  std::string name;
  std::uint64_t memory = 0;
  // Percent of one core over the time since the previous list, written with one decimal at
  // most: "12.3", "0", "150", never "5.0".
  std::string cpu;
  std::vector<std::uint16_t> ports;
  std::optional<std::string> started;  // 100-nanosecond units since 0001-01-01 UTC
  // "self" (the user's own: they may stop it), "system" or "other" (another person's).
  std::string owner = "other";
};

[[nodiscard]] std::string_view owner_name(host::ProcOwner owner);

void write(json::Writer& w, const Process& p);

// How long the first list waits between its two samples, so its percentages mean something.
inline constexpr std::chrono::milliseconds kFirstSampleGap{200};

// The list, with each process's use since the previous call (the first call samples twice).
// Blocking; reads procfs only.
[[nodiscard]] std::vector<Process> list_processes();

// The percentages of `now` against `before`: a process seen in both with the same start time
// used the difference of its processor time, one that is new used all of it.
[[nodiscard]] std::vector<Process> processes_between(const host::ProcSnapshot& before,
                                                     const host::ProcSnapshot& now,
                                                     long ticks_per_second,
                                                     std::optional<std::uint64_t> boot_ticks);

// A percentage rounded to one decimal, without a decimal part when it is zero.
[[nodiscard]] std::string percent_text(double percent);

}  // namespace tevask::tools
