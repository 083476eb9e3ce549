#include "host/pty.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <sstream>
#include <thread>

#include "host/env.hpp"

namespace tevask::host {
namespace {

using namespace std::chrono_literals;

PtyCommand sh(std::string script) {
  return {"/bin/sh", {"-c", std::move(script)}, "/", Environment::current().entries()};
}

// Everything the child prints until its output ends.
std::string read_all(PtyReader reader) {
  std::string out;
  char buf[4096];
  while (true) {
    auto n = reader.read(buf);
    if (!n || *n == 0) return out;
    out.append(buf, *n);
  }
}

struct Started {
  Pty pty;
  std::shared_ptr<PtyChild> child;
};

Started start(std::string script) {
  auto pty = Pty::open({120, 30});
  EXPECT_TRUE(pty) << pty.error();
  auto child = pty->spawn(sh(std::move(script)));
  EXPECT_TRUE(child) << child.error();
  pty->release_slave();
  return {std::move(*pty), *child};
}

std::vector<long> numbers(const std::string& text) {
  std::vector<long> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    long v = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), v).ec == std::errc())
      out.push_back(v);
  }
  return out;
}

// A pidfd becomes readable once its process has ended.
bool ends_within(int pidfd, std::chrono::milliseconds limit) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

TEST(Pty, ChildLeadsItsSessionOnTheSlaveAtTheOpeningSize) {
  // What the child must not inherit: an ignored signal, a blocked one.
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  // After the name in stat: state, ppid, pgrp, session, tty, foreground group of the tty.
  auto s = start(
      "set -- $(cut -d')' -f2 /proc/$$/stat); echo $$ $4 $5 $6; stty size; "
      "stty -a | grep -o -- '-\\?iutf8'; "
      "grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr -s '\\t' ' '; ls /proc/self/fd | wc -l");
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::signal(SIGPIPE, old_pipe);
  auto out = read_all(s.pty.reader());
  auto status = s.child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(exit_code(*status), 0);

  auto n = numbers(out);
  ASSERT_GE(n.size(), 7u) << out;
  EXPECT_EQ(n[1], n[0]) << "session leader";
  EXPECT_NE(n[2], 0) << "has a controlling terminal";
  EXPECT_EQ(n[3], n[0]) << "its group is in the foreground";
  EXPECT_EQ(n[4], 30);
  EXPECT_EQ(n[5], 120);
  EXPECT_NE(out.find("iutf8"), std::string::npos);
  EXPECT_EQ(out.find("-iutf8"), std::string::npos) << out;
  EXPECT_NE(out.find("SigBlk: 0000000000000000"), std::string::npos) << out;
  // Signals 1 to 31; glibc's spawn leaves its own two internal signals ignored.
  auto ign = out.find("SigIgn: ");
  ASSERT_NE(ign, std::string::npos) << out;
  EXPECT_EQ(std::stoull(out.substr(ign + 8, 16), nullptr, 16) & 0x7FFFFFFFull, 0u) << out;
  // stdin, stdout, stderr and the descriptor ls reads the folder with.
  EXPECT_EQ(n.back(), 4) << out;
}

TEST(Pty, ExitStatusAndEndOfOutput) {
  struct Case {
    const char* name;
    const char* script;
    int code;
  };
  for (const auto& c :
       {Case{"normal", "echo bye; exit 7", 7}, Case{"signal", "kill -TERM $$", 128 + SIGTERM}}) {
    SCOPED_TRACE(c.name);
    auto s = start(c.script);
    (void)read_all(s.pty.reader());  // returns: the slave side closed
    auto status = s.child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(exit_code(*status), c.code);
  }
}

TEST(Pty, ResizeReachesTheChild) {
  auto pty = Pty::open({120, 30});
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->resize({10, 2}));
  auto child = pty->spawn(sh("stty size"));
  ASSERT_TRUE(child);
  pty->release_slave();
  EXPECT_EQ(numbers(read_all(pty->reader())), (std::vector<long>{2, 10}));
  (void)(*child)->wait();
}

TEST(Pty, ReleasingTheMasterEndsReaderAndWriter) {
  auto s = start("sleep 30");
  auto reader = s.pty.reader();
  auto writer = s.pty.writer();
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    s.pty = std::move(*Pty::open({10, 2}));
  });
  char buf[16];
  auto n = reader.read(buf);
  releaser.join();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_FALSE(writer.write("x"));
  s.child->kill_tree();
  (void)s.child->wait();
}

TEST(Pty, TreeKillReachesEveryDescendant) {
  // A background child, an orphaned grandchild left in the session, and a child that moved
  // to a session of its own.
  auto s = start("sleep 1000 & echo $!; (sleep 1001 & echo $!); setsid sleep 1002 & echo $!; wait");
  auto reader = s.pty.reader();
  std::string out;
  char buf[256];
  while (numbers(out).size() < 3) {
    auto n = reader.read(buf);
    ASSERT_TRUE(n && *n > 0) << out;
    out.append(buf, *n);
  }
  std::vector<int> pidfds;
  for (long pid : numbers(out)) {
    int fd = ::pidfd_open(static_cast<pid_t>(pid), 0);
    ASSERT_GE(fd, 0) << pid;
    pidfds.push_back(fd);
  }
  s.child->kill_tree();
  for (int fd : pidfds) {
    EXPECT_TRUE(ends_within(fd, 60s));
    ::close(fd);
  }
  auto status = s.child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(exit_code(*status), 128 + SIGKILL);
}

TEST(Pty, NothingIsSignalledOnceTheChildWasReaped) {
  // The shell leaves a process behind in its session and exits. After the reap its number
  // may belong to anyone, so a later kill must not reach the session any more.
  auto s = start(
      "sh -c 'trap \"\" HUP; echo $$; exec sleep 1000 </dev/null >/dev/null 2>&1' & "
      "sleep 0.3");
  auto out = read_all(s.pty.reader());
  auto left = numbers(out);
  ASSERT_EQ(left.size(), 1u) << out;
  int fd = ::pidfd_open(static_cast<pid_t>(left[0]), 0);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(s.child->wait());

  s.child->kill_tree();
  s.child->kill();
  // Room for a wrong signal to land: a busy machine can only make it miss one.
  EXPECT_FALSE(ends_within(fd, 300ms));

  ::pidfd_send_signal(fd, SIGKILL, nullptr, 0);
  EXPECT_TRUE(ends_within(fd, 60s));
  ::close(fd);
}

}  // namespace
}  // namespace tevask::host
