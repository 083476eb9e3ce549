// A shell that records what the core sends to the page.
#pragma once

#include <mutex>
#include <vector>

#include "host/shell.hpp"

namespace tevask::test {

// Events and channel messages go into one list under `mutex`, so `sent` keeps their relative order
// whichever thread they come from, while the remaining calls finish at once with a fixed success.
class FakeShell final : public host::Shell {
 public:
  struct Sent {
    std::string event;  // empty for a channel message
    std::uint64_t channel = 0;
    Json payload;
  };

  int run(const AppContext&, host::Callbacks) override { return 0; }
  void emit(std::string event, Json payload) override {
    std::lock_guard lock(mutex);
    sent.push_back({std::move(event), 0, std::move(payload)});
  }
  void send(std::uint64_t channel, Json message) override {
    std::lock_guard lock(mutex);
    sent.push_back({"", channel, std::move(message)});
  }
  // Runs the work on the caller's thread before returning, so a caller holding `mutex` would
  // deadlock if that work emits or sends.
  void post(std::function<void()> work) override { work(); }
  void show_main_window() override { ++raised; }
  Result<void> notify(const std::string&, const std::string&) override { return {}; }
  Result<void> open_uri(const std::string&) override { return {}; }
  Result<void> reveal(const std::string&) override { return {}; }

  std::mutex mutex;
  std::vector<Sent> sent;
  int raised = 0;
};

}  // namespace tevask::test
