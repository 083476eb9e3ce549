// A process tree found in procfs: a session and everything below its leader, stopped without
// ever hitting a process that merely reuses a number seen in the scan.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tevask::host {

// The fields of /proc/<pid>/stat this module needs.
struct ProcStat {
  pid_t ppid = 0;
  pid_t session = 0;
  unsigned long long start = 0;  // start time in clock ticks since boot
  std::string comm;              // the command name, cut by the kernel at 15 bytes
  unsigned long long cpu = 0;    // user and system time, in clock ticks
  unsigned long long rss = 0;    // resident pages
};

// Reads the text of /proc/<pid>/stat; none when it is not of that form.
[[nodiscard]] std::optional<ProcStat> parse_stat(std::string_view text);

// SIGKILL for `leader` (through `leader_pidfd`), every process of the session it leads and
// every descendant of it. The caller keeps `leader` unreaped for the whole call: only then can
// neither its pid nor its session id be reused, so everything found under them is ours.
void kill_tree(pid_t leader, int leader_pidfd);

}  // namespace tevask::host
