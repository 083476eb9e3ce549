/*
 * Turns the scanner's callbacks into two results at once: bytes for the page, and plain text lines
 * for the events. scan points batch_ at the caller's batch, the callbacks append to it, and the
 * pointer is cleared afterwards, so the sink methods work only inside a scan. Marker payloads go
 * to parse_shell_marker together with this object and the batch. finish_read then moves the
 * completed lines out and copies the unfinished one.
 */
#include "term/capture.hpp"

#include <algorithm>
#include <charconv>

#include "term/markers.hpp"

namespace tevask::term {
namespace {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // from_chars takes no leading plus, so one is removed first: "+5" gives 5, "+" alone gives
  // nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "12x" gives no value, not 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool alt_screen_mode(std::string_view params) {
  // Precondition: params is not empty; csi checks for the "?" before calling. "?25;1049" is tried
  // as "25", then as "1049", which matches.
  params.remove_prefix(1);  // "?"
  while (true) {
    auto semi = params.find(';');
    auto piece = params.substr(0, semi);
    if (piece == "47" || piece == "1047" || piece == "1049") return true;
    if (semi == params.npos) return false;
    params.remove_prefix(semi + 1);
  }
}

}  // namespace

std::uint64_t csi_param(std::string_view params) {
  auto value = parse_unsigned(params.substr(0, params.find(';')));
  return value && *value != 0 ? *value : 1;
}

void OutputCapture::commit_line() {
  line.commit_to(captured);
}

std::string OutputCapture::line_text() const {
  return line.text();
}

void flush_command_output(OutputCapture& capture, ReadBatch& batch) {
  if (!capture.line.blank()) capture.commit_line();
  if (!capture.captured.empty())
    batch.events.push_back(event::Output{std::exchange(capture.captured, {}), {}});
}

void OutputCapture::text(std::string_view run) {
  batch_->passthrough.append(run);
  if (line_model_active()) line.write_text(run);
}

void OutputCapture::control(char c) {
  batch_->passthrough.push_back(c);
  if (!line_model_active()) return;
  switch (c) {
    case 0x08:
      if (line.column > 0) --line.column;
      break;
    case 0x09:
      line.tab();
      break;
    case 0x0A:
      commit_line();
      break;
    case 0x0D:
      line.column = 0;
      break;
    default:
      break;
  }
}

void OutputCapture::escape(std::string_view sequence) {
  batch_->passthrough.append(sequence);
}

void OutputCapture::unparsed(std::string_view sequence) {
  batch_->passthrough.append(sequence);
}

void OutputCapture::osc(std::string_view payload, std::string_view sequence) {
  batch_->passthrough.append(sequence);
  parse_shell_marker(*this, payload, *batch_);
}

void OutputCapture::csi(std::string_view params, char final, std::string_view sequence) {
  // Before the first prompt no view may be attached to answer the cursor query, and a shell
  // that asks waits for an answer; so it is answered here and kept from the page.
  if (final == 'n' && params == "6" && !ready_sent) {
    batch_->replies.append("\x1b[1;1R");
    return;
  }
  batch_->passthrough.append(sequence);
  if ((final == 'h' || final == 'l') && params.starts_with('?') && alt_screen_mode(params)) {
    bool active = final == 'h';
    // A repeated switch to the same state sends no event and keeps the line.
    if (active != alt_screen) {
      alt_screen = active;
      line.clear();
      line.column = 0;
      batch_->events.emplace_back(std::in_place_type<event::AltScreen>, active);
    }
  } else if (line_model_active()) {
    line_csi(params, final);
  }
}

void OutputCapture::line_csi(std::string_view params, char final) {
  std::uint64_t n = csi_param(params);
  auto clamp = [](std::uint64_t v) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(v, kLineColumns));
  };
  switch (final) {
    case 'C':
      // Capping n before the addition keeps a huge count from wrapping the sum to a small column.
      line.column = clamp(line.column + std::min<std::uint64_t>(n, kLineColumns));
      break;
    case 'D':
      // From column 10, a move by 3 gives 7; a move by 12 stops at 0, as the unsigned value would
      // wrap.
      line.column = n >= line.column ? 0 : line.column - static_cast<std::size_t>(n);
      break;
    case 'G':
      line.column = clamp(n - 1);
      break;
    case 'H':
    case 'f': {
      std::uint64_t p = 1;
      if (auto semi = params.find(';'); semi != params.npos) {
        auto second = params.substr(semi + 1);
        second = second.substr(0, second.find(';'));
        p = parse_unsigned(second).value_or(1);
      }
      // The row is ignored. With text drawn, "5;1" commits the line and starts at column 0, while
      // "5;10" only moves to column 9.
      if (line.drawn() && p <= 1) commit_line();
      line.column = p == 0 ? 0 : clamp(p - 1);
      break;
    }
    case 'K':
      if (params.empty() || params == "0")
        line.erase_to_end();
      else if (params == "2")
        line.clear();
      break;
    case 'X':
      line.erase_chars(static_cast<std::size_t>(std::min<std::uint64_t>(n, kLineColumns)));
      break;
    default:
      break;
  }
}

void OutputCapture::scan(std::string_view text, ReadBatch& batch) {
  batch_ = &batch;
  scanner_.scan(text, *this);
  batch_ = nullptr;
}

void OutputCapture::finish_read(ReadBatch& batch) {
  if (!in_command && !blind) return;
  std::string taken = std::exchange(captured, {});
  // The unfinished line stays in the model, so the next read sends it again as it has grown;
  // completed lines are sent once.
  std::string pending = line_text();
  if (!taken.empty() || !pending.empty())
    batch.events.push_back(event::Output{std::move(taken), std::move(pending), !in_command});
}

void OutputCapture::set_blind(bool on) {
  // While a command runs, the kept text belongs to that command and must survive the switch.
  if (blind && !on && !in_command) {
    captured.clear();
    line.clear();
    line.column = 0;
  }
  blind = on;
}

}  // namespace tevask::term
