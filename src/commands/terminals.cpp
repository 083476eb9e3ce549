#include "commands/terminals.hpp"

#include "app/state.hpp"
#include "sessions/control.hpp"
#include "term/terminal.hpp"
#include "term/view_stream.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;
using sessions::kNotOpen;

Json null() {
  return Json(nullptr);
}

Result<Json> term_open(CommandContext& ctx, std::string id, std::uint16_t cols, std::uint16_t rows,
                       host::Channel channel) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::string(kNotOpen));
  auto attachment = term::attach_page_view(**terminal, channel);
  (void)(*terminal)->resize(cols, rows);
  return Json{{"shell", (*terminal)->shell}, {"attachment", attachment}};
}

Result<Json> term_write(CommandContext& ctx, std::string id, std::string data) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::string(kNotOpen));
  if (auto w = (*terminal)->write_keys(data); !w) return fail(std::move(w.error()));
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

// How much of its stream the view's widget has parsed; a gone terminal or an old view is no
// error, as for a detach.
Result<Json> term_ack(CommandContext& ctx, std::string id, std::uint64_t attachment,
                      std::uint64_t parsed) {
  if (auto terminal = ctx.state->terminals->get(id))
    (void)(*terminal)->acknowledge_view(attachment, parsed);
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
  // Answered at once: a reader may be waiting for it.
  d.add("term_ack", Pool::Inline, {"id", "attachment", "parsed"}, term_ack);
}

}  // namespace tevask::commands
