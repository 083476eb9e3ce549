#include "term/view_stream.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace tevask::term {
namespace {

// What the reader delivers while the replay is still on its way waits, so the view gets the
// replay first and every later piece once, in order.
class ViewStream {
 public:
  explicit ViewStream(host::Channel channel) : channel_(channel) {}

  void deliver(const ChannelEvent& event) {
    Json message = to_json(event);
    {
      std::lock_guard lock(mutex_);
      if (!live_) {
        waiting_.push_back(std::move(message));
        return;
      }
    }
    channel_.send(std::move(message));
  }

  // Sends the replay, then what arrived meanwhile, then lets deliveries through.
  void start(std::string replay) {
    if (!replay.empty()) channel_.send(to_json(ChannelData{std::move(replay)}));
    while (true) {
      std::vector<Json> batch;
      {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
          live_ = true;
          return;
        }
        batch.swap(waiting_);
      }
      for (auto& message : batch) channel_.send(std::move(message));
    }
  }

 private:
  host::Channel channel_;
  std::mutex mutex_;
  bool live_ = false;
  std::vector<Json> waiting_;
};

}  // namespace

std::uint64_t attach_page_view(Terminal& terminal, host::Channel channel) {
  auto view = std::make_shared<ViewStream>(channel);
  auto attached =
      terminal.attach_view(std::make_shared<const std::function<void(const ChannelEvent&)>>(
          [view](const ChannelEvent& e) { view->deliver(e); }));
  view->start(std::move(attached.replay));
  return attached.attachment;
}

}  // namespace tevask::term
