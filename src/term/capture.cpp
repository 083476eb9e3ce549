#include "term/capture.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/utf8.hpp"
#include "term/markers.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

constexpr char kEsc = '\x1b';

// Bytes of decoded text that stand for characters written as they are: all but C0 controls
// and DEL (bytes of multi-byte characters included).
bool is_plain(unsigned char c) {
  return c >= 0x20 && c != 0x7F;
}

// Whether any of eight bytes is below 0x20 or is DEL.
bool has_control(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  std::uint64_t below = (x - ones * 0x20) & ~x & highs;
  std::uint64_t del = x ^ (ones * 0x7F);
  std::uint64_t zero = (del - ones) & ~del & highs;
  return (below | zero) != 0;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool alt_screen_mode(std::string_view params) {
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

void OutputCapture::line_control(char32_t c) {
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
      if (c >= 0x20 && c != 0x7F) line.write(c);
      break;
  }
}

void OutputCapture::abandon(ReadBatch& batch) {
  batch.passthrough.append(sequence);
  sequence.clear();
  params.clear();
  state = ScanState::Ground;
}

void OutputCapture::end_csi(char32_t final, ReadBatch& batch) {
  state = ScanState::Ground;
  if (final == U'n' && params == "6" && !ready_sent) {
    batch.replies.append("\x1b[1;1R");
  } else if ((final == U'h' || final == U'l') && params.starts_with('?') &&
             alt_screen_mode(params)) {
    batch.passthrough.append(sequence);
    bool active = final == U'h';
    if (active != alt_screen) {
      alt_screen = active;
      line.clear();
      line.column = 0;
      batch.events.emplace_back(std::in_place_type<event::AltScreen>, active);
    }
  } else {
    batch.passthrough.append(sequence);
    if (line_model_active()) {
      std::uint64_t n = csi_param(params);
      auto clamp = [](std::uint64_t v) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(v, kLineColumns));
      };
      switch (final) {
        case U'C':
          line.column = clamp(line.column + std::min<std::uint64_t>(n, kLineColumns));
          break;
        case U'D':
          line.column = n >= line.column ? 0 : line.column - static_cast<std::size_t>(n);
          break;
        case U'G':
          line.column = clamp(n - 1);
          break;
        case U'H':
        case U'f': {
          std::uint64_t p = 1;
          if (auto semi = params.find(';'); semi != params.npos) {
            auto second = std::string_view(params).substr(semi + 1);
            second = second.substr(0, second.find(';'));
            p = parse_unsigned(second).value_or(1);
          }
          if (line.drawn() && p <= 1) commit_line();
          line.column = p == 0 ? 0 : clamp(p - 1);
          break;
        }
        case U'K':
          if (params.empty() || params == "0")
            line.erase_to_end();
          else if (params == "2")
            line.clear();
          break;
        case U'X':
          line.erase_chars(static_cast<std::size_t>(std::min<std::uint64_t>(n, kLineColumns)));
          break;
        default:
          break;
      }
    }
  }
  params.clear();
  sequence.clear();
}

void OutputCapture::escape_char(char32_t c, std::string_view bytes, ReadBatch& batch) {
  switch (state) {
    case ScanState::Ground:
      break;
    case ScanState::Escape:
      sequence.append(bytes);
      params.clear();
      if (c == U' ' || c == U'#' || c == U'(' || c == U')' || c == U'*' || c == U'+') {
        state = ScanState::EscapeIntermediate;
      } else if (c == U'[') {
        state = ScanState::Csi;
      } else if (c == U']') {
        state = ScanState::Osc;
      } else {
        batch.passthrough.append(sequence);
        sequence.clear();
        state = ScanState::Ground;
      }
      break;
    case ScanState::EscapeIntermediate:
      sequence.append(bytes);
      batch.passthrough.append(sequence);
      sequence.clear();
      state = ScanState::Ground;
      break;
    case ScanState::Csi:
      sequence.append(bytes);
      if (c >= 64 && c <= 126) {
        end_csi(c, batch);
      } else if (params.size() > kMaxSequenceParams) {
        abandon(batch);
      } else {
        params.append(bytes);
      }
      break;
    case ScanState::Osc:
      sequence.append(bytes);
      if (c == 0x07) {
        state = ScanState::Ground;
        batch.passthrough.append(sequence);
        sequence.clear();
        parse_shell_marker(*this, params, batch);
        params.clear();
      } else if (c == 0x1B) {
        state = ScanState::OscEscape;
      } else if (params.size() > kMaxSequenceParams) {
        abandon(batch);
      } else {
        params.append(bytes);
      }
      break;
    case ScanState::OscEscape:
      if (c == U'\\') {
        sequence.append(bytes);
        state = ScanState::Ground;
        batch.passthrough.append(sequence);
        sequence.clear();
        parse_shell_marker(*this, params, batch);
        params.clear();
      } else {
        // The ESC starts a new sequence; the OSC before it goes through unparsed.
        sequence.pop_back();
        batch.passthrough.append(sequence);
        sequence.assign(1, kEsc);
        params.clear();
        state = ScanState::Escape;
        escape_char(c, bytes, batch);
      }
      break;
  }
}

void OutputCapture::scan(std::string_view text, ReadBatch& batch) {
  // Runs of plain characters and of sequence parameters are taken whole; the rest goes one
  // character at a time through the state machine.
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    if (state == ScanState::Ground) {
      std::size_t run = i;
      while (run + 8 <= n && !has_control(text.data() + run)) run += 8;
      while (run < n && is_plain(byte(run))) ++run;
      if (run > i) {
        auto chunk = text.substr(i, run - i);
        batch.passthrough.append(chunk);
        if (line_model_active()) line.write_text(chunk);
        i = run;
        continue;
      }
      char32_t c = byte(i++);  // a C0 control or DEL: one byte
      if (c == 0x1B) {
        sequence.assign(1, kEsc);
        state = ScanState::Escape;
        continue;
      }
      batch.passthrough.push_back(static_cast<char>(c));
      if (line_model_active()) line_control(c);
      continue;
    }
    if (state == ScanState::Csi || state == ScanState::Osc) {
      // Parameter bytes, as many as the length limit still lets in.
      bool csi = state == ScanState::Csi;
      std::size_t room =
          params.size() <= kMaxSequenceParams ? kMaxSequenceParams + 1 - params.size() : 0;
      std::size_t run = i;
      while (run < n && run - i < room) {
        auto b = byte(run);
        if (csi ? (b < 0x20 || b > 0x3F) : (b < 0x20 || b > 0x7E)) break;
        ++run;
      }
      if (run > i) {
        auto chunk = text.substr(i, run - i);
        sequence.append(chunk);
        params.append(chunk);
        i = run;
        continue;
      }
    }
    std::size_t start = i;
    char32_t c = utf8::next(text, i);
    escape_char(c, text.substr(start, i - start), batch);
  }
}

void OutputCapture::finish_read(ReadBatch& batch) {
  if (!in_command) return;
  std::string taken = std::exchange(captured, {});
  std::string pending = line_text();
  if (!taken.empty() || !pending.empty())
    batch.events.push_back(event::Output{std::move(taken), std::move(pending)});
}

}  // namespace tevask::term
