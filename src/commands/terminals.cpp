#include "commands/terminals.hpp"

#include <mutex>
#include <vector>

#include "app/state.hpp"
#include "sessions/control.hpp"
#include "term/terminal.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;
using sessions::kNotOpen;

// A page view's stream: what the reader delivers while the replay is still on its way waits,
// so the view gets the replay first and every later piece once, in order.
class ViewStream {
 public:
  explicit ViewStream(host::Channel channel) : channel_(channel) {}

  void deliver(const term::ChannelEvent& event) {
    Json message = term::to_json(event);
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
    if (!replay.empty()) channel_.send(term::to_json(term::ChannelData{std::move(replay)}));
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

Json null() {
  return Json(nullptr);
}

Result<Json> term_open(CommandContext& ctx, std::string id, std::uint16_t cols, std::uint16_t rows,
                       host::Channel channel) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::string(kNotOpen));
  auto view = std::make_shared<ViewStream>(channel);
  auto attached = (*terminal)->attach_view(
      std::make_shared<const std::function<void(const term::ChannelEvent&)>>(
          [view](const term::ChannelEvent& e) { view->deliver(e); }));
  view->start(std::move(attached.replay));
  (void)(*terminal)->resize(cols, rows);
  return Json{{"shell", (*terminal)->shell}, {"attachment", attached.attachment}};
}

Result<Json> term_write(CommandContext& ctx, std::string id, std::string data) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::string(kNotOpen));
  if (auto w = (*terminal)->write(data); !w) return fail(std::move(w.error()));
  return null();
}

Result<Json> term_resize(CommandContext& ctx, std::string id, std::uint16_t cols,
                         std::uint16_t rows) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::move(terminal.error()));
  if (auto r = (*terminal)->resize(cols, rows); !r) return fail(std::move(r.error()));
  return null();
}

Result<Json> term_detach(CommandContext& ctx, std::string id, std::uint64_t attachment) {
  if (auto terminal = ctx.state->terminals->get(id)) (*terminal)->detach_view(attachment);
  return null();
}

}  // namespace

void register_terminals(Dispatcher& d) {
  // Attaching and resizing wait on the terminal's threads.
  d.add("term_open", Pool::Blocking, {"id", "cols", "rows", "onEvent"}, term_open);
  // Keystrokes keep their order: written from the event loop, one call after the other.
  d.add("term_write", Pool::Inline, {"id", "data"}, term_write);
  d.add("term_resize", Pool::Blocking, {"id", "cols", "rows"}, term_resize);
  d.add("term_detach", Pool::Inline, {"id", "attachment"}, term_detach);
}

}  // namespace tevask::commands
