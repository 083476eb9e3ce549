// Calls that wait on a server that never answers, through tevask-headless: they hold only their
// own threads, so other commands answer and the debounced saves reach the disk in their time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Accepts every connection on loopback and never reads or answers; closing lets them all go.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard lock(mutex_);
        held_.push_back(fd);
        changed_.notify_all();
      }
    });
  }
  ~SilentServer() { close(); }

  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  bool wait_for_connections(std::size_t n, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_.size() >= n; });
  }

  void close() {
    if (listener_ < 0) return;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    listener_ = -1;
    thread_.join();
    std::lock_guard lock(mutex_);
    for (int fd : held_) ::close(fd);
    held_.clear();
  }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> held_;
};

// Waits for the saved file to satisfy `saved`: the save is the event, its delay a second at
// most.
bool wait_file(const fs::path& file, const std::function<bool(const Json&)>& saved) {
  return test::eventually([&] {
    auto parsed = json::parse(test::slurp(file));
    return parsed && saved(*parsed);
  });
}

bool has(const Json& list, const char* key, const Json& value, const char* key2,
         const Json& value2) {
  for (const auto& e : list)
    if (e.is_object() && e.value(key, Json()) == value && e.value(key2, Json()) == value2)
      return true;
  return false;
}

TEST(SilentPeers, CallsWaitingOnASilentServerHoldUpNoSaveAndNoOtherCommand) {
  test::TempDir data;
  fs::path work = data.path() / "proyecto";
  fs::create_directories(work);
  auto dir = data.path() / "com.tevask.terminal";
  SilentServer silent;
  test::Headless h({.data_home = data.path(),
                    .env = {{"SHELL", "/usr/bin/bash"}, {"TEVASK_TEST_KEYSTORE", "memory"}}});
  h.ok("set_local_url", {{"url", silent.origin() + "/v1/"}});
  auto first = h.ok("open_session", {{"folder", work.string()}});
  auto id = first["id"].get<std::string>();
  ASSERT_FALSE(h.wait_for([&](const Json& l) {
                  return l.value("event", "") == "tevask://activity" &&
                         l["payload"]["kind"] == "session" && l["payload"]["session"]["id"] == id &&
                         l["payload"]["session"]["tracked"] == true;
                }).is_null());

  // More calls than any pool has threads, every one held by the server: model lists and the
  // tools panel's requests.
  constexpr int kHanging = 40;
  const Json calls[] = {
      {{"cmd", "list_provider_models"}, {"args", {{"provider", "local"}}}},
      {{"cmd", "tool_http"},
       {"args",
        {{"method", "GET"}, {"url", silent.origin() + "/"}, {"headers", ""}, {"body", ""}}}},
  };
  for (int i = 0; i < kHanging; ++i) {
    Json call = calls[i % 2];
    call["id"] = 10'000 + i;
    h.send_line(json::dump(call));
  }
  ASSERT_TRUE(silent.wait_for_connections(kHanging, 60s));

  h.ok("rename_terminal", {{"id", id}, {"name", "Compilación"}});
  // Answered while every call still hangs: a command queued behind them would come only after
  // the first of them gave up (20 s at the least).
  auto hanging_answered = [&] {
    for (const auto& l : h.lines())
      if (l.contains("id") && l["id"].is_number_integer() && l["id"].get<int>() >= 10'000 &&
          l["id"].get<int>() < 10'000 + kHanging)
        return true;
    return false;
  };
  EXPECT_FALSE(hanging_answered());
  h.ok("term_write", {{"id", id}, {"data", "echo hecho-$((6*7))\r"}});
  auto done = h.wait_for([](const Json& l) {
    return l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "snapshot" &&
           l["payload"]["activity"]["title"] == "echo hecho-$((6*7))" &&
           l["payload"]["activity"]["status"] == "succeeded";
  });
  ASSERT_FALSE(done.is_null());
  auto activity = done["payload"]["activity"]["id"].get<std::string>();
  EXPECT_TRUE(h.call("open_session", {{"folder", work.string()}}, 30s).contains("ok"));
  EXPECT_TRUE(wait_file(dir / "sessions.json",
                        [&](const Json& j) { return has(j, "id", id, "name", "Compilación"); }));
  EXPECT_TRUE(wait_file(dir / "history.json", [&](const Json& j) {
    return has(j, "id", activity, "status", "succeeded");
  }));

  // Let the calls go: each is answered, none is left waiting.
  silent.close();
  for (int i = 0; i < kHanging; ++i)
    EXPECT_FALSE(
        h.wait_for([&](const Json& l) { return l.value("id", Json()) == 10'000 + i; }).is_null());
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
