#include "term/reader.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "term/capture.hpp"
#include "term/input.hpp"

namespace tevask::term {
namespace {

void deliver(Terminal& terminal, const TerminalListener& listener, ReadBatch& batch) {
  if (!batch.replies.empty()) (void)write_terminal(terminal, batch.replies);
  OutputSink sink;
  {
    auto st = terminal.state.lock();
    if (batch.silent_cd_seen) st->silent_cd = true;
    if (!batch.passthrough.empty()) {
      st->scrollback.append(batch.passthrough);
      sink = st->sink;
    }
    apply_read_effects(terminal, *st, batch);
  }
  if (sink) {
    ChannelData data{std::move(batch.passthrough)};
    (*sink)(data);
    batch.passthrough = std::move(data.data);
  }
  for (auto& event : batch.events) listener(std::move(event));
}

}  // namespace

void read_terminal_output(const std::string& mark, host::PtyReader reader,
                          const std::shared_ptr<Terminal>& terminal,
                          const TerminalListener& listener) {
  OutputCapture capture(mark);
  utf8::StreamDecoder decoder;
  std::vector<char> buffer(kReadBytes);
  std::string text;
  ReadBatch batch;
  while (true) {
    auto got = reader.read(buffer);
    if (!got || *got == 0) return;
    text.clear();
    decoder.decode(std::string_view(buffer.data(), *got), text);
    if (text.empty()) continue;
    // The batch's buffers are kept from read to read.
    batch.passthrough.clear();
    batch.events.clear();
    batch.replies.clear();
    batch.silent_cd_seen = false;
    batch.prompt_end_seen = false;
    capture.scan(text, batch);
    capture.finish_read(batch);
    deliver(*terminal, listener, batch);
  }
}

std::optional<std::string> terminal_screen(Terminals& pool, std::string_view id) {
  auto terminal = get_terminal(pool, id);
  if (!terminal) return std::nullopt;
  std::string screen;
  {
    auto st = (*terminal)->state.lock();
    auto view = st->scrollback.view();
    screen.assign(view.substr(tail_cut(view, kScreenBytes)));
  }
  return screen;
}

}  // namespace tevask::term
