#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "host/files.hpp"
#include "host/proc_list.hpp"
#include "host/proc_tree.hpp"

namespace tevask::host {
namespace {

// Reads a small procfs file relative to an open folder; empty when it cannot be read.
std::string read_small(int dir, const char* name, std::size_t max = 65536) {
  Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  std::string out;
  if (!fd) return out;
  std::array<char, 4096> buf;
  while (out.size() < max) {
    auto got = ::read(fd.get(), buf.data(), buf.size());
    if (got <= 0) break;
    out.append(buf.data(), static_cast<std::size_t>(got));
  }
  return out;
}

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

// The kernel keeps 15 bytes of the command name; a longer executable name is taken from the
// executable's link, or, where that may not be read, from the first argument.
std::string process_name(int dir, const std::string& comm) {
  if (comm.size() < 15) return comm;
  char target[4096];
  auto n = ::readlinkat(dir, "exe", target, sizeof target - 1);
  if (n > 0) {
    auto name = base_name(std::string_view(target, static_cast<std::size_t>(n)));
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    if (name.starts_with(comm)) return name;
  }
  auto cmdline = read_small(dir, "cmdline", 8192);
  auto first = base_name(std::string_view(cmdline.c_str()));
  if (first.starts_with(comm)) return first;
  return comm;
}

std::unordered_map<std::uint64_t, std::uint16_t> listening_inodes() {
  std::unordered_map<std::uint64_t, std::uint16_t> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
    for (const auto& s : parse_tcp_table(read_small(AT_FDCWD, table, 64u << 20)))
      out.emplace(s.inode, s.port);
  return out;
}

std::vector<std::uint16_t> ports_of(
    int dir, const std::unordered_map<std::uint64_t, std::uint16_t>& listening) {
  std::vector<std::uint16_t> ports;
  int fd_dir = ::openat(dir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return ports;
  DIR* fds = ::fdopendir(fd_dir);
  if (fds == nullptr) {
    ::close(fd_dir);
    return ports;
  }
  char target[64];
  while (const dirent* d = ::readdir(fds)) {
    if (d->d_name[0] == '.') continue;
    auto n = ::readlinkat(fd_dir, d->d_name, target, sizeof target);
    std::string_view link(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!link.starts_with("socket:[") || !link.ends_with(']')) continue;
    link = link.substr(8, link.size() - 9);
    std::uint64_t inode = 0;
    auto [end, ec] = std::from_chars(link.data(), link.data() + link.size(), inode);
    if (ec != std::errc() || end != link.data() + link.size()) continue;
    if (auto it = listening.find(inode); it != listening.end() && it->second != 0)
      ports.push_back(it->second);
  }
  ::closedir(fds);
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace

long clock_ticks_per_second() {
  static const long ticks = [] {
    long t = ::sysconf(_SC_CLK_TCK);
    return t > 0 ? t : 100;
  }();
  return ticks;
}

std::optional<std::uint64_t> boot_time_ticks() {
  static const std::optional<std::uint64_t> boot = []() -> std::optional<std::uint64_t> {
    auto text = read_small(AT_FDCWD, "/proc/stat", 1u << 20);
    auto at = text.find("\nbtime ");
    if (at == text.npos) return std::nullopt;
    std::uint64_t seconds = 0;
    const char* p = text.data() + at + 7;
    auto [end, ec] = std::from_chars(p, text.data() + text.size(), seconds);
    if (ec != std::errc()) return std::nullopt;
    // Seconds from 0001-01-01 to 1970-01-01, in the calendar .NET counts by.
    constexpr std::uint64_t kEpochSeconds = 62'135'596'800;
    return (seconds + kEpochSeconds) * 10'000'000;
  }();
  return boot;
}

std::vector<ListeningSocket> parse_tcp_table(std::string_view text) {
  std::vector<ListeningSocket> out;
  bool header = true;
  while (!text.empty()) {
    auto eol = text.find('\n');
    auto line = text.substr(0, eol);
    text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
    if (header) {
      header = false;
      continue;
    }
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    std::array<std::string_view, 10> f{};
    std::size_t count = 0, pos = 0;
    while (count < f.size() && pos < line.size()) {
      while (pos < line.size() && line[pos] == ' ') ++pos;
      auto end = line.find(' ', pos);
      if (end == line.npos) end = line.size();
      if (end > pos) f[count++] = line.substr(pos, end - pos);
      pos = end;
    }
    if (count < 10 || f[3] != "0A") continue;  // 0A: LISTEN
    auto colon = f[1].rfind(':');
    if (colon == f[1].npos) continue;
    auto port_hex = f[1].substr(colon + 1);
    unsigned port = 0;
    std::uint64_t inode = 0;
    auto [pe, pc] = std::from_chars(port_hex.data(), port_hex.data() + port_hex.size(), port, 16);
    auto [ie, ic] = std::from_chars(f[9].data(), f[9].data() + f[9].size(), inode);
    if (pc != std::errc() || ic != std::errc() || port > 0xFFFF || inode == 0) continue;
    out.push_back({inode, static_cast<std::uint16_t>(port)});
  }
  return out;
}

ProcSnapshot list_processes() {
  ProcSnapshot snap;
  auto listening = listening_inodes();
  Fd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = proc ? ::fdopendir(::dup(proc.get())) : nullptr;
  if (dir == nullptr) {
    snap.taken = std::chrono::steady_clock::now();
    return snap;
  }
  long page = ::sysconf(_SC_PAGESIZE);
  const unsigned self = ::geteuid();
  while (const dirent* d = ::readdir(dir)) {
    int pid = 0;
    std::string_view name(d->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    Fd one(::openat(proc.get(), d->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!one) continue;  // ended since the listing
    // Its owner before its stat: a process reaped meanwhile shows root as the owner, and then
    // fails the stat read below and is left out instead of being named the system's.
    struct stat owner {};
    const bool owned = ::fstat(one.get(), &owner) == 0;
    auto st = parse_stat(read_small(one.get(), "stat", 4096));
    if (!st) continue;
    ProcInfo info;
    info.pid = pid;
    info.parent = st->ppid;
    info.name = process_name(one.get(), st->comm);
    info.memory = st->rss * static_cast<std::uint64_t>(page > 0 ? page : 4096);
    info.cpu_ticks = st->cpu;
    info.start_ticks = st->start;
    if (!listening.empty()) info.ports = ports_of(one.get(), listening);
    // The folder belongs to the process's effective user; who may signal it is decided by its
    // real and saved users, so a program started through a set-user-id one shows as another's.
    if (owned) info.owner = owner_of(owner.st_uid, self);
    snap.processes.push_back(std::move(info));
  }
  ::closedir(dir);
  snap.taken = std::chrono::steady_clock::now();
  return snap;
}

ProcOwner owner_of(unsigned uid, unsigned self) {
  if (uid == self) return ProcOwner::Self;
  // 65534 is "nobody", a service account above the people's range.
  if (uid < kFirstPersonUid || uid == 65534) return ProcOwner::System;
  return ProcOwner::Other;
}

}  // namespace tevask::host
