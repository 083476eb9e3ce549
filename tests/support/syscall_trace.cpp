/*
 * Turns trace text into records, line by line: read_trace strips the process id, joins the two
 * halves of an interrupted call by that id, and passes the whole text to parse_call, which splits
 * it into name, arguments and result. Arguments stay raw text until string_argument,
 * descriptor_path or string_array decodes them. Splitting and decoding share the scanners unquote
 * and skip_decoration, so a comma or bracket inside a string or a decoration does not split an
 * argument.
 */
#include "support/syscall_trace.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace tevask::test {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a quoted string starting at `text[i]` == '"'; `i` ends past the closing quote.
std::string unquote(std::string_view text, std::size_t& i) {
  std::string out;
  ++i;
  while (i < text.size() && text[i] != '"') {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[i + 1];
      // `\x2f` gives 2 * 16 + 15 = 47, the byte '/'. Without two hex digits after it, the escape
      // falls to the default case and yields a plain 'x'.
      if (e == 'x' && i + 3 < text.size() && hex_value(text[i + 2]) >= 0 &&
          hex_value(text[i + 3]) >= 0) {
        out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
        i += 4;
        continue;
      }
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'v':
          out += '\v';
          break;
        case 'f':
          out += '\f';
          break;
        default:
          out += e;
          break;
      }
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  // An unterminated string leaves `i` at the end of the text, not past it.
  if (i < text.size()) ++i;
  return out;
}

// Where the decoration that opens at `text[i]` == '<' ends (past its '>'). With every byte of a
// path written as \xNN, a decoration holds no other '<' or '>'.
std::size_t skip_decoration(std::string_view text, std::size_t i) {
  auto end = text.find('>', i);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// The path inside a decoration, its \xNN bytes decoded.
std::string decoration_text(std::string_view inner) {
  std::string out;
  for (std::size_t k = 0; k < inner.size();) {
    if (inner[k] == '\\' && k + 3 < inner.size() && inner[k + 1] == 'x' &&
        hex_value(inner[k + 2]) >= 0 && hex_value(inner[k + 3]) >= 0) {
      out += static_cast<char>(hex_value(inner[k + 2]) * 16 + hex_value(inner[k + 3]));
      k += 4;
    } else {
      out += inner[k++];
    }
  }
  return out;
}

// Only a '<' right after a letter, digit or underscore counts, as in `3</w>`; in `1 << 3` neither
// one does.
bool opens_decoration(std::string_view text, std::size_t i) {
  if (text[i] != '<' || i == 0) return false;
  char before = text[i - 1];
  return std::isalnum(static_cast<unsigned char>(before)) != 0 || before == '_';
}

struct Parsed {
  std::string name;
  std::vector<std::string> args;
  long long result = -1;
  std::string result_path;
  bool ok = false;
  // Set once an '=' follows the argument list, whatever the result; a failed call is complete but
  // not ok.
  bool complete = false;
};

Parsed parse_call(std::string_view text) {
  Parsed p;
  auto open = text.find('(');
  if (open == std::string_view::npos || open == 0) return p;
  p.name = std::string(text.substr(0, open));
  if (!std::all_of(p.name.begin(), p.name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
      })) {
    return p;
  }
  int depth = 0;
  std::size_t i = open + 1;
  std::size_t start = i;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      unquote(text, i);
      // unquote stops past the closing quote, and the loop adds one more; without this step back
      // the comma after a string would be missed.
      --i;
      continue;
    }
    if (opens_decoration(text, i)) {
      i = skip_decoration(text, i) - 1;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      auto arg = text.substr(start, i - start);
      while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
      p.args.emplace_back(arg);
      start = i + 1;
    }
  }
  if (i >= text.size()) return p;
  auto last = text.substr(start, i - start);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  // An empty argument list, as in `f()`, gives no arguments rather than one empty one.
  if (!last.empty()) p.args.emplace_back(last);
  auto rest = text.substr(i + 1);
  auto eq = rest.find('=');
  if (eq == std::string_view::npos) return p;
  rest.remove_prefix(eq + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Set before the number is read, so a call ending in `= ?` is still kept, with result -1 and ok
  // false.
  p.complete = true;
  long long value = 0;
  int base = 10;
  std::string_view digits = rest;
  if (digits.starts_with("0x")) {
    base = 16;
    digits.remove_prefix(2);
  }
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc{}) return p;
  p.result = value;
  p.ok = value >= 0;
  // `ptr` points into the same text as `rest`, so the offset includes a dropped "0x". For
  // `3</w/a>` it is 1, which leaves `</w/a>`.
  auto after = rest.substr(static_cast<std::size_t>(ptr - rest.data()));
  if (after.starts_with('<')) {
    auto end = skip_decoration(after, 0);
    p.result_path = decoration_text(after.substr(1, end - 2));
  }
  return p;
}

}  // namespace

std::string string_argument(std::string_view arg) {
  if (arg.empty() || arg.front() != '"') return {};
  std::size_t i = 0;
  return unquote(arg, i);
}

std::string descriptor_path(std::string_view arg) {
  for (std::size_t i = 0; i < arg.size(); ++i) {
    // A quote ahead of any decoration means a string argument, whose own '<' must not be taken for
    // a path.
    if (arg[i] == '"') return {};
    if (opens_decoration(arg, i)) {
      auto end = skip_decoration(arg, i);
      // `end` lies past the '>', so both brackets come off: in `3</w>`, 5 - 1 - 2 = 2 characters,
      // "/w".
      return decoration_text(arg.substr(i + 1, end - i - 2));
    }
  }
  return {};
}

std::vector<std::string> string_array(std::string_view arg) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '"') {
      out.push_back(unquote(arg, i));
      // Steps back so the loop's increment lands on the character after the string, which may be
      // the closing ']'.
      --i;
    } else if (arg[i] == ']') {
      break;
    }
  }
  return out;
}

std::vector<SystemCall> read_trace(std::string_view text) {
  struct Pending {
    std::string text;
    std::size_t order = 0;
  };
  std::map<int, Pending> pending;
  std::vector<std::pair<std::size_t, SystemCall>> calls;
  std::size_t order = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++order;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    int pid = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (ec != std::errc{} || pid <= 0) continue;
    line.remove_prefix(static_cast<std::size_t>(ptr - line.data()));
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::string full;
    std::size_t began = order;
    if (line.starts_with("<... ")) {
      auto mark = line.find(" resumed>");
      auto it = pending.find(pid);
      // A resumption with no stored beginning is dropped, since its name and first arguments are
      // unknown.
      if (mark == std::string_view::npos || it == pending.end()) continue;
      // 9 is the length of " resumed>". `read(3, <unfinished ...>` and `<... read resumed>"a", 1)
      // = 1` join to `read(3,"a", 1) = 1`.
      full = it->second.text + std::string(line.substr(mark + 9));
      began = it->second.order;
      pending.erase(it);
    } else if (constexpr std::string_view cut = " <unfinished ...>"; line.ends_with(cut)) {
      pending[pid] = {std::string(line.substr(0, line.size() - cut.size())), order};
      continue;
    } else {
      full = std::string(line);
    }
    auto parsed = parse_call(full);
    if (!parsed.complete) continue;
    SystemCall call;
    call.pid = pid;
    call.name = std::move(parsed.name);
    call.args = std::move(parsed.args);
    call.result = parsed.result;
    call.result_path = std::move(parsed.result_path);
    call.ok = parsed.ok;
    calls.emplace_back(began, std::move(call));
  }
  std::stable_sort(calls.begin(), calls.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SystemCall> out;
  out.reserve(calls.size());
  for (auto& [_, call] : calls) out.push_back(std::move(call));
  return out;
}

}  // namespace tevask::test
