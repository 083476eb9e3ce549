// The process list on this machine, and the rules behind its numbers.
#include "tools/processes.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/json_writer.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

// It is declared at global scope because the same line inside the namespace would name a different
// variable from the C library's.
extern char** environ;

namespace tevask::tools {
namespace {

using namespace std::chrono_literals;

TEST(ProcessList, OwnerOfAProcess) {
  struct Case {
    unsigned uid;
    unsigned self;
    host::ProcOwner owner;
  };
  // The match with one's own id has to be tested before the system accounts, or the last row would
  // give System for root looking at its own process.
  const Case cases[] = {
      {1000, 1000, host::ProcOwner::Self},     // the person's own
      {0, 1000, host::ProcOwner::System},      // root
      {102, 1000, host::ProcOwner::System},    // a service account
      {65534, 1000, host::ProcOwner::System},  // nobody
      {1001, 1000, host::ProcOwner::Other},    // another person on the machine
      {0, 0, host::ProcOwner::Self},           // running as root, root's are one's own
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::owner_of(c.uid, c.self), c.owner) << c.uid << " seen by " << c.self;
}

TEST(ProcessList, PercentTexts) {
  struct Case {
    double percent;
    const char* text;
  };
  // One decimal is kept and a final ".0" dropped, so 99.96 rounds up to "100" and 0.04 to "0".
  // Negative values become 0, and values over 100 are not capped.
  const Case cases[] = {{0, "0"},      {-3, "0"},      {5.0, "5"},   {12.34, "12.3"},   {0.04, "0"},
                        {0.05, "0.1"}, {99.96, "100"}, {150, "150"}, {1234.5, "1234.5"}};
  for (const auto& c : cases) EXPECT_EQ(percent_text(c.percent), c.text) << c.percent;
}

TEST(ProcessList, ListeningSocketsOfTheKernelTables) {
  // Two listeners (one of them on IPv6), an established connection and a header.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  "
      "      0 4242 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:9C40 0100007F:0BB8 01 00000000:00000000 00:00000000 00000000  1000  "
      "      0 4343 1 0000000000000000 20 4 30 10 -1\n";
  // The IPv6 addresses have 32 digits in place of 8, so the port has to be found by the colon and
  // not by a fixed column.
  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000000000000:0050 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000     0        0 77 1 0000000000000000 100 0 0 10 "
      "0\n";
  // State 0A marks a listener and 01 an established connection, so the second row is passed over.
  // The port is hexadecimal: 0BB8 is 3000, and 0050 in the other table is 80.
  auto v4 = host::parse_tcp_table(tcp);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].port, 3000);
  EXPECT_EQ(v4[0].inode, 4242u);
  auto v6 = host::parse_tcp_table(tcp6);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].port, 80);
  EXPECT_TRUE(host::parse_tcp_table("").empty());
}

TEST(ProcessList, UseSinceThePreviousSample) {
  auto at = std::chrono::steady_clock::time_point{};
  host::ProcSnapshot before{{{10, 1, "a", 4096, 100, 50, {}}, {11, 1, "b", 0, 300, 60, {}}}, at};
  // Process 10 went from 100 to 150 ticks in one second at 100 ticks a second, which is 50 %.
  // Process 11 has a different start, 99 against 60, so its 20 ticks are not compared with the
  // earlier 300, a subtraction that would fall below zero. Process 12 is new and counts its 5
  // ticks in full.
  host::ProcSnapshot now{{{10, 1, "a", 4096, 150, 50, {8080}},
                          {11, 1, "b", 0, 20, 99, {}},  // the id was reused
                          {12, 0, "c", 0, 5, 120, {}}},
                         at + 1s};
  auto rows = processes_between(before, now, 100, 1'000'000);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cpu, "50");
  EXPECT_EQ(rows[1].cpu, "20") << "a reused id counts all of its own time";
  EXPECT_EQ(rows[2].cpu, "5");
  // The 50 ticks are half a second, or 5,000,000 units, and the boot time of 1,000,000 passed
  // above is added to them.
  EXPECT_EQ(rows[0].started, "6000000") << "50 ticks of 1/100 s after boot, in 100-ns units";
  EXPECT_EQ(rows[2].parent, std::nullopt);
  EXPECT_EQ(json::to_text(rows[0]),
            R"({"pid":10,"parent":1,"name":"a","memory":4096,"cpu":"50","ports":[8080],)"
            R"("started":"6000000","owner":"other"})");
  // Without a boot time the start cannot be placed on the clock, so it is left out instead of
  // being given relative to boot.
  EXPECT_EQ(processes_between(before, now, 100, std::nullopt)[0].started, std::nullopt);
}

// A process of ours holding a listening socket, and one spinning on the processor.
class LiveProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);  // inherited by the child on purpose
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    // The port stays 0 from the initialiser, so the kernel picks a free one at bind; getsockname
    // then tells which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    listening = spawn({"/bin/sleep", "300"});
    ::close(listener);
    // The spinner starts after the parent has closed the listener. Started earlier it would
    // inherit the socket too, and the check that it has no ports would fail.
    spinning = spawn({"/bin/sh", "-c", "while :; do :; done"});
  }
  void TearDown() override {
    for (pid_t pid : {listening, spinning}) {
      // An id stays at -1 when SetUp stopped early or the spawn failed, and TearDown runs even
      // then. kill with -1 would signal every process this user may signal, so such ids must be
      // skipped.
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  static pid_t spawn(std::vector<std::string> argv) {
    // The pointers lead into the strings of argv, which is taken by value and outlives the call.
    // The list has to end in a null pointer, and the first argument must be a full path because
    // posix_spawn does not search PATH.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
  }
  // The result points into the given list and is valid as long as that list is alive and
  // unchanged; it is null when the id is absent.
  static const Process* find(const std::vector<Process>& list, pid_t pid) {
    for (const auto& p : list)
      if (p.pid == static_cast<std::uint32_t>(pid)) return &p;
    return nullptr;
  }
  // Processor ticks the process has used so far.
  static std::uint64_t ticks(pid_t pid) {
    auto stat = test::slurp("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or a closing one, so the
    // fields are counted from the last parenthesis. The + 2 steps over it and the space after it.
    auto rest = stat.substr(stat.rfind(')') + 2);
    std::istringstream in(rest);
    std::string f;
    std::uint64_t utime = 0, stime = 0;
    // The first word read here is field 3 of the line, so user time, field 14, is at index 11 and
    // system time, field 15, at index 12.
    for (int i = 0; i < 13 && in >> f; ++i) {
      if (i == 11) utime = std::stoull(f);
      if (i == 12) stime = std::stoull(f);
    }
    return utime + stime;
  }

  int listener = -1;
  std::uint16_t port = 0;
  pid_t listening = -1;
  pid_t spinning = -1;
};

TEST_F(LiveProcesses, OurChildrenWithParentPortsStartAndUse) {
  ASSERT_GT(listening, 0);
  ASSERT_GT(spinning, 0);
  auto first = list_processes();
  // Let the spinner use a few clock ticks before the next list: the event, not a guess.
  auto spent = ticks(spinning);
  while (ticks(spinning) < spent + 5) std::this_thread::yield();
  auto second = list_processes();

  const auto* sleeper = find(second, listening);
  ASSERT_NE(sleeper, nullptr);
  EXPECT_EQ(sleeper->parent, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(sleeper->name, "sleep");
  // The whole list is compared: the child holds this one socket, inherited from SetUp, and the
  // parent's own copy is already closed.
  EXPECT_EQ(sleeper->ports, std::vector<std::uint16_t>{port});
  EXPECT_GT(sleeper->memory, 0u);
  ASSERT_NE(find(first, listening), nullptr);
  ASSERT_TRUE(sleeper->started);
  EXPECT_EQ(find(first, listening)->started, sleeper->started) << "the same on every call";
  // A sleeping process uses no measurable time between the two lists, while the spinner has used
  // at least five ticks.
  EXPECT_EQ(sleeper->cpu, "0");
  EXPECT_EQ(sleeper->owner, "self") << "ours, so the person may stop it";

  const auto* spinner = find(second, spinning);
  ASSERT_NE(spinner, nullptr);
  EXPECT_GT(std::stod(spinner->cpu), 0.0) << spinner->cpu;
  EXPECT_TRUE(spinner->ports.empty());
}

TEST_F(LiveProcesses, AnotherUsersProcessShowsWithoutItsPorts) {
  // Changing to another account takes root. The skip leaves the test body, but TearDown still
  // stops both children.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to list as another user";
  // The list as the unprivileged user sees it: our root-owned listener is there, its
  // descriptors are not readable.
  test::TempDir data;
  ::chmod(data.path().c_str(), 0777);
  // The data folder was opened to all above because root created it and the program runs here as
  // user 65534. Clearing the groups keeps root's supplementary groups from giving it access.
  test::Headless nobody(
      {.data_home = data.path(),
       .args = {},
       .env = {},
       .cwd = {},
       .wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}});
  auto list = nobody.ok("tool_processes");
  const Json* seen = nullptr;
  for (const auto& p : list)
    if (p["pid"] == listening) seen = &p;
  ASSERT_NE(seen, nullptr);
  // Unreadable descriptors give an empty list, not a missing field or a missing process.
  EXPECT_EQ((*seen)["ports"], Json::array());
  EXPECT_EQ((*seen)["name"], "sleep");
  EXPECT_EQ((*seen)["owner"], "system") << "root's, seen by another account";
  EXPECT_EQ(nobody.close(), 0);
}

}  // namespace
}  // namespace tevask::tools
