/*
 * Turns a shell's OSC payload into changes of the capture and events of the batch. The payload is
 * split on semicolons, must end with the terminal's own token, and is then told apart by its
 * number and letter. In the order A, B, E, C, D, the E marker only stores the command line, which
 * C takes for its start event. When D comes without C, command_finished builds the start, output
 * and end events from what was captured since B.
 */
#include "term/markers.hpp"

#include <charconv>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

// Gives at least one piece, even for empty text, so params[0] can be read unchecked. The pieces
// are views into `text`.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    auto pos = text.find(sep);
    out.push_back(text.substr(0, pos));
    if (pos == text.npos) return out;
    text.remove_prefix(pos + 1);
  }
}

bool single_character(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  (void)utf8::next(text, pos);
  return pos == text.size();
}

std::optional<unsigned> parse_hex(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no hex digit, so the end is compared too: "3b"
  // gives 59, "3g" gives nothing.
  if (ec != std::errc() || end != text.data() + text.size() || value > 0xFF) return std::nullopt;
  return value;
}

void command_finished(OutputCapture& cap, std::optional<std::string_view> rest, ReadBatch& batch) {
  if (cap.alt_screen) {
    cap.alt_screen = false;
    batch.events.push_back(event::AltScreen{false});
  }
  std::optional<std::int32_t> code;
  if (rest) code = parse_exit_code(text::trim(*rest));
  if (cap.in_command) {
    flush_command_output(cap, batch);
    batch.events.push_back(event::CommandFinished{code, false});
  } else if (cap.input_phase) {
    // The shell announced the line only now: what was captured since the prompt is the echo
    // of the typed line followed by the command's output.
    auto command = std::exchange(cap.command_line, std::nullopt);
    // Without a stored line, or with a blank one, no event is made.
    if (command && !text::trim(*command).empty()) {
      if (!cap.line.blank()) cap.commit_line();
      std::string captured = std::exchange(cap.captured, {});
      std::string output;
      // The echo ends at the first newline: "ls\na\nb" leaves "a\nb", and with no newline the
      // output is empty.
      if (auto lf = captured.find('\n'); lf != captured.npos) output = captured.substr(lf + 1);
      batch.events.push_back(event::CommandStarted{*command});
      if (!text::trim(output).empty()) batch.events.push_back(event::Output{output, {}});
      batch.events.push_back(event::CommandFinished{code, false});
    }
  }
  // With both flags cleared, a repeated D adds no second end event.
  cap.in_command = false;
  cap.input_phase = false;
}

}  // namespace

std::optional<std::int32_t> parse_exit_code(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at each digit, so the 64-bit value cannot overflow. The bound is one above the
    // positive maximum to let -2147483648 through; a positive 2147483648 is refused after the
    // loop.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string unescape_marker_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {
      out.push_back('\\');
      ++i;
      continue;
    }
    char next = text[i + 1];
    if (next == '\\') {
      out.push_back('\\');
      i += 2;
    } else if (next == 'x') {
      // The next one or two characters (not bytes) after "\x".
      std::size_t start = i + 2, end = start;
      // In "a\x3bb" the digits are "3b", which gives "a;b". Digits that are not hex are kept
      // without their "\x".
      for (int k = 0; k < 2 && end < text.size(); ++k) (void)utf8::next(text, end);
      auto digits = text.substr(start, end - start);
      if (auto code = parse_hex(digits))
        utf8::append(out, static_cast<char32_t>(*code));
      else
        out.append(digits);
      i = end;
    } else {
      out.push_back('\\');
      ++i;  // the character after it is copied as it is
    }
  }
  return out;
}

void parse_shell_marker(OutputCapture& cap, std::string_view payload, ReadBatch& batch) {
  auto params = split(payload, ';');
  if (params[0] != "133" && params[0] != "633") return;
  if (params.size() < 2) return;
  std::string_view token = params.back();
  if (!token.starts_with("tevask=") || token.substr(7) != cap.mark) return;
  params.pop_back();
  if (params.size() < 2 || !single_character(params[1])) return;
  bool osc133 = params[0] == "133";
  std::string_view letter = params[1];
  std::optional<std::string_view> rest;
  if (params.size() > 2) {
    // The parameters after the letter, joined again: a slice of the payload.
    auto first = params[2].data() - payload.data();
    auto last = params.back().data() + params.back().size() - payload.data();
    // Semicolons inside the value survive: "633;E;a;b;tevask=m" gives "a;b". For "133;D;tevask=m"
    // `rest` stays unset, and the end event carries no exit code.
    rest = payload.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
  }

  if (osc133 && letter == "A") {
    if (!cap.ready_sent) {
      cap.ready_sent = true;
      batch.events.push_back(event::Ready{});
    }
    batch.prompt_open = true;
  } else if (osc133 && letter == "B") {
    batch.prompt_end_seen = true;
    batch.prompt_open = false;
    // While a command runs, B leaves its capture alone. Otherwise it drops the prompt's text, so
    // that capturing starts at the typed line.
    if (!cap.in_command) {
      cap.input_phase = true;
      cap.line.clear();
      cap.line.column = 0;
      cap.captured.clear();
    }
  } else if (osc133 && letter == "C") {
    batch.prompt_open = false;
    cap.in_command = true;
    cap.input_phase = false;
    cap.line.clear();
    cap.line.column = 0;
    cap.captured.clear();
    // Taken out of the capture, so a later C without its own E reports an empty command and not
    // this one again.
    auto command = std::exchange(cap.command_line, std::nullopt);
    batch.events.push_back(event::CommandStarted{command.value_or("")});
  } else if (osc133 && letter == "D") {
    command_finished(cap, rest, batch);
  } else if (!osc133 && letter == "E") {
    cap.command_line = unescape_marker_text(rest.value_or(""));
  } else if (!osc133 && letter == "P" && rest) {
    if (rest->starts_with("Cwd=")) {
      auto cwd = unescape_marker_text(rest->substr(4));
      if (!cwd.empty()) batch.events.push_back(event::Cwd{std::move(cwd)});
    } else if (*rest == "SilentCd=1") {
      batch.silent_cd_seen = true;
    }
  }
}

}  // namespace tevask::term
