// The output reader of a terminal: its thread's body and what one read delivers.
#include <vector>

#include "base/utf8.hpp"
#include "host/memory.hpp"
#include "term/capture.hpp"
#include "term/terminal.hpp"

namespace tevask::term {
namespace {

constexpr std::size_t kReadBytes = 16'384;

}  // namespace

void Terminal::deliver(ReadBatch& batch) {
  if (!batch.replies.empty()) (void)write(batch.replies);
  OutputSink sink;
  std::uint64_t attachment = 0;
  bool viewed = false;
  {
    auto st = state_.lock();
    viewed = st->sink != nullptr;
    if (batch.silent_cd_seen) st->silent_cd = true;
    if (!batch.passthrough.empty()) {
      st->scrollback.append(batch.passthrough);
      // A prompt ends the command's output: what a flood grew the buffer to is given back.
      if (batch.prompt_end_seen || batch.prompt_open.value_or(false)) st->scrollback.settle();
      sink = st->sink;
      attachment = st->attachment;
    }
    apply_read_effects(*st, batch);
  }
  if (sink) {
    flow_.sent(attachment, utf8::utf16_length(batch.passthrough));
    ChannelData data{std::move(batch.passthrough)};
    (*sink)(data);
    batch.passthrough = std::move(data.data);
  }
  if (batch.prompt_open) note_prompt(*batch.prompt_open);
  for (auto& event : batch.events) {
    if (auto* out = std::get_if<event::Output>(&event)) out->viewed = viewed;
    listener(std::move(event));
  }
}

void Terminal::read_output(const std::string& mark, host::PtyReader reader) {
  OutputCapture capture(mark);
  utf8::StreamDecoder decoder;
  std::vector<char> buffer(kReadBytes);
  std::string text;
  ReadBatch batch;
  while (true) {
    // A view far behind holds the reading, and with it the program that prints.
    flow_.wait_for_view();
    auto got = reader.read(buffer);
    if (!got || *got == 0) return;
    host::note_churn(*got);
    text.clear();
    decoder.decode(std::string_view(buffer.data(), *got), text);
    if (text.empty()) continue;
    // The batch's buffers are kept from read to read.
    batch.passthrough.clear();
    batch.events.clear();
    batch.replies.clear();
    batch.silent_cd_seen = false;
    batch.prompt_end_seen = false;
    batch.prompt_open.reset();
    // Read after the bytes came: a line typed blind was queued before its echo could be here.
    capture.set_blind(blind_output_.load());
    capture.scan(text, batch);
    capture.finish_read(batch);
    deliver(batch);
  }
}

}  // namespace tevask::term
