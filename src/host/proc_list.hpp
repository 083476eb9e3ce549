// The running processes as procfs shows them, in one pass: parent, name, resident memory,
// processor time, start time and the TCP ports each listens on. Processes of other users are
// listed too; the ports of those whose descriptors we may not read stay empty.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevask::host {

// Whose a process is: this user's own, the system's (root and the service accounts below the
// first person's id), or another person's.
enum class ProcOwner { Self, System, Other };

// The first user id of a person's account on Debian; lower ids are the system's services.
inline constexpr unsigned kFirstPersonUid = 1000;

[[nodiscard]] ProcOwner owner_of(unsigned uid, unsigned self);

struct ProcInfo {
  pid_t pid = 0;
  pid_t parent = 0;                  // 0 for a process without one
  std::string name;                  // the executable's name where the kernel cut the command name
  std::uint64_t memory = 0;          // resident bytes
  std::uint64_t cpu_ticks = 0;       // user and system time, in clock ticks
  std::uint64_t start_ticks = 0;     // clock ticks after boot
  std::vector<std::uint16_t> ports;  // listening TCP ports, ascending, each once, no 0
  ProcOwner owner = ProcOwner::Other;  // from the owner of its procfs folder
};

struct ProcSnapshot {
  std::vector<ProcInfo> processes;  // in procfs order
  std::chrono::steady_clock::time_point taken;
};

// Clock ticks per second of the times above.
[[nodiscard]] long clock_ticks_per_second();

// The boot time in 100-nanosecond units since 0001-01-01 UTC, read once per process so a
// process's start time reads the same on every call; none when procfs does not give it.
[[nodiscard]] std::optional<std::uint64_t> boot_time_ticks();

// Never fails: an unreadable process or table gives less.
[[nodiscard]] ProcSnapshot list_processes();

// The listening ports by socket inode, from a /proc/net/tcp or tcp6 text.
struct ListeningSocket {
  std::uint64_t inode = 0;
  std::uint16_t port = 0;
};
[[nodiscard]] std::vector<ListeningSocket> parse_tcp_table(std::string_view text);

}  // namespace tevask::host
