#include "term/capture.hpp"

#include <algorithm>
#include <charconv>

#include "term/markers.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

constexpr char kEsc = '\x1b';

bool is_printable_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::u32string_view trim_end(std::u32string_view chars) {
  while (!chars.empty() && is_white_space(chars.back())) chars.remove_suffix(1);
  return chars;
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
  auto kept = trim_end(line);
  for (char32_t c : kept) append_utf8(captured, c);
  captured.push_back('\n');
  line.clear();
  column = 0;
}

std::string OutputCapture::line_text() const {
  return to_utf8(trim_end(line));
}

void flush_command_output(OutputCapture& capture, ReadBatch& batch) {
  if (!trim_end(capture.line).empty()) capture.commit_line();
  if (!capture.captured.empty())
    batch.events.push_back(event::Output{std::exchange(capture.captured, {}), {}});
}

void OutputCapture::write_char(char32_t c) {
  if (column >= kLineColumns) return;
  if (line.size() < column) line.resize(column, U' ');
  if (column < line.size())
    line[column] = c;
  else
    line.push_back(c);
  ++column;
}

void OutputCapture::write_ascii(std::string_view run) {
  // Appending at the end of the line is the common case: one resize and a copy.
  if (column == line.size()) {
    auto room = kLineColumns - std::min(column, kLineColumns);
    auto take = std::min(room, run.size());
    line.append(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
    column += take;
    return;
  }
  for (char ch : run) write_char(static_cast<unsigned char>(ch));
}

void OutputCapture::line_control(char32_t c) {
  switch (c) {
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x09:
      if (column >= kLineColumns) break;
      do write_char(U' ');
      while (column % 8 != 0);
      break;
    case 0x0A:
      commit_line();
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      if (c >= 0x20 && c != 0x7F) write_char(c);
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
      column = 0;
      batch.events.push_back(event::AltScreen{active});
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
          column = clamp(column + std::min<std::uint64_t>(n, kLineColumns));
          break;
        case U'D':
          column = n >= column ? 0 : column - static_cast<std::size_t>(n);
          break;
        case U'G':
          column = clamp(n - 1);
          break;
        case U'H':
        case U'f': {
          std::uint64_t p = 1;
          if (auto semi = params.find(';'); semi != params.npos) {
            auto second = std::string_view(params).substr(semi + 1);
            second = second.substr(0, second.find(';'));
            p = parse_unsigned(second).value_or(1);
          }
          bool drawn =
              std::any_of(line.begin(), line.end(), [](char32_t ch) { return ch != U' '; });
          if (drawn && p <= 1) commit_line();
          column = p == 0 ? 0 : clamp(p - 1);
          break;
        }
        case U'K':
          if (params.empty() || params == "0") {
            if (line.size() > column) line.resize(column);
          } else if (params == "2") {
            line.clear();
          }
          break;
        case U'X': {
          auto end = std::min<std::uint64_t>(column + std::min<std::uint64_t>(n, kLineColumns),
                                             line.size());
          for (auto i = column; i < end; ++i) line[i] = U' ';
          break;
        }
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
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (state == ScanState::Ground) {
      std::size_t run = i;
      while (run < n && is_printable_ascii(static_cast<unsigned char>(text[run]))) ++run;
      if (run > i) {
        auto chunk = text.substr(i, run - i);
        batch.passthrough.append(chunk);
        if (line_model_active()) write_ascii(chunk);
        i = run;
        continue;
      }
      std::size_t start = i;
      char32_t c = next_scalar(text, i);
      if (c == 0x1B) {
        sequence.assign(1, kEsc);
        state = ScanState::Escape;
        continue;
      }
      batch.passthrough.append(text.substr(start, i - start));
      if (line_model_active()) line_control(c);
      continue;
    }
    std::size_t start = i;
    char32_t c = next_scalar(text, i);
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
