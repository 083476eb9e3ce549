/*
 * Turns a stream of calls (open, key, value, close) into JSON, either as text appended to a
 * caller's string or as a tree of Json values. Writer::value walks an existing Json and replays it
 * as such calls, so it works with both writers. TextWriter keeps one flag per open container to
 * place commas and indentation, while TreeWriter keeps a stack of pointers to the open containers.
 * In both, a member's key must come just before its value, and each begin needs its matching end.
 */
#include "base/json_writer.hpp"

#include <charconv>

#include "base/utf8.hpp"

namespace tevask::json {
namespace {

template <class T>
void append_number(std::string& out, T n) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so the
  // conversion always fits and ec needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the stretch copied as it is
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      auto d = utf8::decode(text, i);
      if (d.kind == utf8::Sequence::Kind::Valid) {
        // plain stays where it is, so the valid sequence is copied later with the text around it.
        i += d.length;
        continue;
      }
      out.append(text.data() + plain, i - plain);
      out.append(utf8::kReplacement);
      i += d.length;
      plain = i;
      continue;
    }
    out.append(text.data() + plain, i - plain);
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
        const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    plain = ++i;
  }
  out.append(text.data() + plain, i - plain);
  out.push_back('"');
}

void Writer::value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      begin_object();
      for (const auto& [k, member] : v.items()) {
        key(k);
        value(member);
      }
      end_object();
      break;
    case Json::value_t::array:
      begin_array();
      for (const auto& element : v) value(element);
      end_array();
      break;
    case Json::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case Json::value_t::number_unsigned:
      uint(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_integer:
      sint(v.get<std::int64_t>());
      break;
    case Json::value_t::number_float:
      real(v.get<double>());
      break;
    // Null, and also the library's binary and discarded kinds, which JSON text cannot express.
    default:
      null();
      break;
  }
}

void TextWriter::new_line() {
  out_.push_back('\n');
  out_.append(empty_.size() * 2, ' ');
}

void TextWriter::next_member() {
  if (empty_.empty()) return;  // the top-level value
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
  if (indented_) new_line();
}

void TextWriter::before_value() {
  // key() has already written the comma and line break for this member, so its value must not add
  // them again.
  if (after_key_)
    after_key_ = false;
  else
    next_member();
}

void TextWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  empty_.push_back(true);
}

void TextWriter::close(char bracket) {
  bool was_empty = empty_.back();
  // Popped before new_line(), which indents by the containers still open, so the bracket lines up
  // with the line that opened it.
  empty_.pop_back();
  if (indented_ && !was_empty) new_line();
  out_.push_back(bracket);
}

void TextWriter::key(std::string_view name) {
  next_member();
  append_string(out_, name);
  out_.append(indented_ ? ": " : ":");
  after_key_ = true;
}

void TextWriter::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
}

void TextWriter::string(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void TextWriter::boolean(bool v) {
  before_value();
  out_.append(v ? "true" : "false");
}

void TextWriter::null() {
  before_value();
  out_.append("null");
}

void TextWriter::uint(std::uint64_t v) {
  before_value();
  append_number(out_, v);
}

void TextWriter::sint(std::int64_t v) {
  before_value();
  append_number(out_, v);
}

void TextWriter::real(double v) {
  before_value();
  // NaN and the infinities come out as null, since JSON has no form for them.
  out_.append(Json(v).dump());  // the library's shortest form that reads back the same
}

// The returned pointer stays valid while it is on open_: the parent can gain another element, and
// so move its storage, only after this child is closed and popped.
Json* TreeWriter::put(Json&& v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Json& parent = *open_.back();
  if (parent.is_object()) {
    // A record writes each key once: append without the map's linear look-up.
    auto& members = parent.get_ref<Json::object_t&>();
    members.Container::emplace_back(std::move(key_), std::move(v));
    key_.clear();
    return &members.back().second;
  }
  parent.push_back(std::move(v));
  return &parent.back();
}

void TreeWriter::begin_object() {
  open_.push_back(put(Json::object()));
}
void TreeWriter::begin_array() {
  open_.push_back(put(Json::array()));
}

}  // namespace tevask::json
