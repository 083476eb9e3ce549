/*
 * Sends the same sequence of writer calls either to compact JSON text or to a JSON tree. The text
 * form appends straight to the caller's string and carries one flag, comma_, that says whether the
 * next item needs a comma before it. The tree form keeps a stack of open containers and puts each
 * finished value into the innermost one. In both, a member's key must come right before its value,
 * and begin and end calls must pair up.
 */
#include "activities/writer.hpp"

#include <charconv>

namespace tevask::activities {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = s.size() - i;
  auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms. The length test comes
  // first, so cont never reads past the end.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(i + 1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  // Left over are stray continuation bytes (80 to BF), C0, C1 and F5 to FF.
  return 0;
}

constexpr char kHex[] = "0123456789abcdef";

template <class T>
void append_number(std::string& out, T n) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
  // room. It writes no terminator, hence the append up to end.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the stretch that needs no escaping
  std::size_t i = 0;
  // Copies [run, i), so it must run before i moves past the byte being replaced.
  auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (auto len = utf8_length(text, i); len != 0) {
        i += len;
        continue;
      }
      flush();
      out.append("\xEF\xBF\xBD");
      // Just one byte is skipped, and decoding starts again at the next: E2 82 followed by a
      // quotation mark gives two U+FFFD, and the quotation mark is still escaped.
      run = ++i;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    run = ++i;
  }
  flush();
  out.push_back('"');
}

void TextWriter::begin_object() {
  separate();
  out_.push_back('{');
  comma_ = false;
}
void TextWriter::end_object() {
  out_.push_back('}');
  // The closed container counts as an item of its parent, so a following sibling gets its comma
  // even when the container was empty.
  comma_ = true;
}
void TextWriter::begin_array() {
  separate();
  out_.push_back('[');
  comma_ = false;
}
void TextWriter::end_array() {
  out_.push_back(']');
  comma_ = true;
}
void TextWriter::key(std::string_view name) {
  separate();
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
  // separate() has just set the flag; without this reset the member's value would be written as
  // "a":,1.
  comma_ = false;
}
void TextWriter::string(std::string_view text) {
  separate();
  append_json_string(out_, text);
}
void TextWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
}
void TextWriter::null() {
  separate();
  out_.append("null");
}
void TextWriter::uint(std::uint64_t value) {
  separate();
  append_number(out_, value);
}
void TextWriter::sint(std::int64_t value) {
  separate();
  append_number(out_, value);
}
void TextWriter::value(const Json& value) {
  separate();
  // The library escapes exactly as append_json_string does (lower-case \u00xx, no escaped
  // slash, non-ASCII as it is); invalid UTF-8 becomes U+FFFD.
  out_.append(json::dump(value));
}

// Stores v as the root, as a member under key_ or as an array element, and returns where it now
// lives. Those pointers stay good in open_ because only the innermost container grows: a parent's
// storage cannot move until its open child has been popped.
Json* TreeWriter::put(Json&& v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Json& parent = *open_.back();
  if (parent.is_object()) {
    // Records never repeat a key, so the member is appended without the map's lookup.
    auto& members = static_cast<Json::object_t::Container&>(*parent.get_ptr<Json::object_t*>());
    // A repeated name would add a second member here, not overwrite the first.
    members.emplace_back(std::move(key_), std::move(v));
    key_.clear();
    return &members.back().second;
  }
  parent.push_back(std::move(v));
  return &parent.back();
}

void TreeWriter::begin_object() {
  open_.push_back(put(Json::object()));
}
void TreeWriter::end_object() {
  open_.pop_back();
}
void TreeWriter::begin_array() {
  open_.push_back(put(Json::array()));
}
void TreeWriter::end_array() {
  open_.pop_back();
}
void TreeWriter::key(std::string_view name) {
  key_.assign(name);
}
void TreeWriter::string(std::string_view text) {
  put(Json(std::string(text)));
}
void TreeWriter::boolean(bool value) {
  put(Json(value));
}
void TreeWriter::null() {
  put(Json(nullptr));
}
void TreeWriter::uint(std::uint64_t value) {
  put(Json(value));
}
void TreeWriter::sint(std::int64_t value) {
  put(Json(value));
}
void TreeWriter::value(const Json& value) {
  put(Json(value));
}

}  // namespace tevask::activities
