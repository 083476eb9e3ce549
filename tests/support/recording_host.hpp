// A host that keeps what the core sends to the page, for tests that look at it.
#pragma once

#include <mutex>
#include <vector>

#include "host/host.hpp"

namespace tevask::test {

class RecordingHost final : public host::NullHost {
 public:
  struct Sent {
    std::string event;  // empty for a channel message
    std::uint64_t channel = 0;
    Json payload;
  };

  void emit(std::string event, Json payload) override {
    std::lock_guard lock(mutex);
    sent.push_back({std::move(event), 0, std::move(payload)});
  }
  void send(std::uint64_t channel, Json message) override {
    std::lock_guard lock(mutex);
    sent.push_back({"", channel, std::move(message)});
  }
  void show_main_window() override { ++raised; }

  std::mutex mutex;
  std::vector<Sent> sent;
  int raised = 0;
};

}  // namespace tevask::test
