#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "base/runtime.hpp"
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

using Listening = std::unordered_map<std::uint64_t, std::uint16_t>;

// The listening TCP sockets from the kernel's socket diagnostics, which walk the listening table
// only: reading /proc/net/tcp walks every bucket of the connection table too, milliseconds on a
// machine with much memory. None when the kernel cannot be asked so.
std::optional<Listening> listening_by_diag() {
  Fd sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!sock) return std::nullopt;
  constexpr std::size_t kHeader = (sizeof(nlmsghdr) + NLMSG_ALIGNTO - 1) & ~(NLMSG_ALIGNTO - 1);
  constexpr std::uint32_t kListen = 10;  // the kernel's TCP_LISTEN state
  Listening out;
  for (std::uint8_t family : {AF_INET, AF_INET6}) {
    struct {
      nlmsghdr header;
      inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = family;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = 1u << kListen;
    if (::send(sock.get(), &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask))
      return std::nullopt;
    std::array<char, 32768> buf;
    for (bool done = false; !done;) {
      auto got = ::recv(sock.get(), buf.data(), buf.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      auto n = static_cast<std::size_t>(got);
      for (std::size_t at = 0; at + sizeof(nlmsghdr) <= n && !done;) {
        nlmsghdr h;
        std::memcpy(&h, buf.data() + at, sizeof h);
        if (h.nlmsg_len < sizeof h || h.nlmsg_len > n - at) break;
        if (h.nlmsg_type == NLMSG_DONE) done = true;
        if (h.nlmsg_type == NLMSG_ERROR) return std::nullopt;
        if (h.nlmsg_type == SOCK_DIAG_BY_FAMILY && h.nlmsg_len >= kHeader + sizeof(inet_diag_msg)) {
          inet_diag_msg m;
          std::memcpy(&m, buf.data() + at + kHeader, sizeof m);
          if (m.idiag_inode != 0) out.emplace(m.idiag_inode, ntohs(m.id.idiag_sport));
        }
        at += (h.nlmsg_len + NLMSG_ALIGNTO - 1) & ~(NLMSG_ALIGNTO - 1);
      }
    }
  }
  return out;
}

Listening listening_inodes() {
  if (auto asked = listening_by_diag()) return std::move(*asked);
  Listening out;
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

namespace {

// One process of the listing; none when it ended meanwhile.
std::optional<ProcInfo> read_process(int proc, const char* entry, int pid,
                                     const Listening& listening, std::uint64_t page,
                                     unsigned self) {
  Fd one(::openat(proc, entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!one) return std::nullopt;
  // Its owner before its stat: a process reaped meanwhile shows root as the owner, and then
  // fails the stat read below and is left out instead of being named the system's.
  struct stat owner {};
  const bool owned = ::fstat(one.get(), &owner) == 0;
  auto st = parse_stat(read_small(one.get(), "stat", 4096));
  if (!st) return std::nullopt;
  ProcInfo info;
  info.pid = pid;
  info.parent = st->ppid;
  info.name = process_name(one.get(), st->comm);
  info.memory = st->rss * page;
  info.cpu_ticks = st->cpu;
  info.start_ticks = st->start;
  if (!listening.empty()) info.ports = ports_of(one.get(), listening);
  // The folder belongs to the process's effective user; who may signal it is decided by its
  // real and saved users, so a program started through a set-user-id one shows as another's.
  if (owned) info.owner = owner_of(owner.st_uid, self);
  return info;
}

// Processes read by one thread: the calls into procfs are the whole cost.
constexpr std::size_t kProcessesPerThread = 100;

}  // namespace

ProcSnapshot list_processes() {
  ProcSnapshot snap;
  auto listening = listening_inodes();
  Fd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = proc ? ::fdopendir(::dup(proc.get())) : nullptr;
  if (dir == nullptr) {
    snap.taken = std::chrono::steady_clock::now();
    return snap;
  }
  struct Entry {
    int pid;
    std::array<char, 16> name;
  };
  std::vector<Entry> entries;
  while (const dirent* d = ::readdir(dir)) {
    int pid = 0;
    std::string_view name(d->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    Entry e{pid, {}};
    auto printed = std::to_chars(e.name.data(), e.name.data() + e.name.size() - 1, pid);
    *printed.ptr = '\0';
    entries.push_back(e);
  }
  ::closedir(dir);
  long page_size = ::sysconf(_SC_PAGESIZE);
  const auto page = static_cast<std::uint64_t>(page_size > 0 ? page_size : 4096);
  const unsigned self = ::geteuid();
  // In procfs order: each range fills its own slots.
  std::vector<std::optional<ProcInfo>> read(entries.size());
  runtime::parallel_ranges(entries.size(), kProcessesPerThread,
                           [&](std::size_t begin, std::size_t end) {
                             for (std::size_t i = begin; i < end; ++i)
                               read[i] = read_process(proc.get(), entries[i].name.data(),
                                                      entries[i].pid, listening, page, self);
                           });
  snap.processes.reserve(read.size());
  for (auto& info : read)
    if (info) snap.processes.push_back(std::move(*info));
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
