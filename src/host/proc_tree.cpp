#include "host/proc_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/files.hpp"

namespace tevask::host {
namespace {

std::optional<ProcStat> read_stat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return parse_stat(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::map<pid_t, ProcStat> scan_processes() {
  std::map<pid_t, ProcStat> out;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return out;
  while (dirent* entry = ::readdir(dir)) {
    int pid = 0;
    std::string_view name(entry->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    if (auto st = read_stat(pid)) out.emplace(pid, *st);
  }
  ::closedir(dir);
  return out;
}

// Signals `pid` only if it is still the process seen in the scan: the pidfd pins whatever
// process has that number now, and the start time tells whether it is the same one.
void kill_if_same(pid_t pid, unsigned long long start) {
  Fd fd(::pidfd_open(pid, 0));
  if (!fd) return;
  auto now = read_stat(pid);
  if (now && now->start == start) ::pidfd_send_signal(fd.get(), SIGKILL, nullptr, 0);
}

}  // namespace

std::optional<ProcStat> parse_stat(std::string_view text) {
  // The command name in parentheses may itself hold spaces and parentheses.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == text.npos || close == text.npos || close < open) return std::nullopt;
  std::string_view comm = text.substr(open + 1, close - open - 1);
  text.remove_prefix(close + 1);
  // Fields after the name: state(3) ppid(4) pgrp(5) session(6) ... utime(14) stime(15) ...
  // starttime(22) vsize(23) rss(24).
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < text.size() && fields.size() < 22) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    auto end = text.find(' ', pos);
    if (end == text.npos) end = text.size();
    if (end > pos) fields.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  if (fields.size() < 20) return std::nullopt;
  auto num = [](std::string_view f, auto& out) {
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
    return ec == std::errc() && end == f.data() + f.size();
  };
  ProcStat st;
  int ppid = 0, session = 0;
  if (!num(fields[1], ppid) || !num(fields[3], session) || !num(fields[19], st.start))
    return std::nullopt;
  unsigned long long utime = 0, stime = 0;
  if (num(fields[11], utime) && num(fields[12], stime)) st.cpu = utime + stime;
  if (fields.size() > 21) (void)num(fields[21], st.rss);
  st.comm = std::string(comm);
  st.ppid = ppid;
  st.session = session;
  return st;
}

void kill_tree(pid_t leader, int leader_pidfd) {
  std::set<std::pair<pid_t, unsigned long long>> killed;
  pid_t self = ::getpid();
  // Processes forked while we scan show up in the next round; a few rounds settle it.
  for (int round = 0; round < 8; ++round) {
    auto procs = scan_processes();
    std::set<pid_t> tree{leader};
    for (const auto& [pid, st] : procs)
      if (st.session == leader) tree.insert(pid);
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [pid, st] : procs)
        if (!tree.contains(pid) && tree.contains(st.ppid)) grew = tree.insert(pid).second || grew;
    }
    // Killing the leader every round stops it forking more while the rest is stopped.
    ::pidfd_send_signal(leader_pidfd, SIGKILL, nullptr, 0);
    bool any = false;
    for (pid_t pid : tree) {
      if (pid == leader || pid == self) continue;
      auto it = procs.find(pid);
      if (it == procs.end()) continue;
      if (!killed.emplace(pid, it->second.start).second) continue;
      kill_if_same(pid, it->second.start);
      any = true;
    }
    if (!any) break;
  }
}

}  // namespace tevask::host
