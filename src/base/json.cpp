#include "base/json.hpp"

#include <cstring>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace tevask::json {
namespace {

// Builds the value the way the library's own DOM builder does, but refuses repeated keys and
// deep nesting, which the library would accept. An object's members are gathered first and
// moved into it once it closes: the library's ordered map keeps const keys, so growing it in
// place would copy every member, with all it holds, at each reallocation.
class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  StrictBuilder(Duplicates duplicates, std::size_t max_depth)
      : duplicates_(duplicates), max_depth_(max_depth) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  // Copied, not moved: the lexer's buffer grows by doubling, so taking it would keep up to
  // twice each text's size for as long as the value lives (a loaded history's outputs held
  // some 100 MB so), and the buffer, kept, is reused for the next string.
  bool string(string_t& v) { return put(Json(std::as_const(v))); }
  bool binary(binary_t&) {
    error_ = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& k) {
    Frame& frame = frames_[depth_ - 1];
    if (duplicates_ == Duplicates::Refuse && find(frame, k) != nullptr) {
      error_ = duplicate_field(k);
      return false;
    }
    frame.key = std::move(k);
    return true;
  }
  bool end_object() {
    Json object(Json::value_t::object);
    auto& members = object.get_ref<Json::object_t&>();
    auto& gathered = frames_[depth_ - 1].members;
    members.reserve(gathered.size());
    for (auto& [k, v] : gathered) members.Container::emplace_back(std::move(k), std::move(v));
    return close(std::move(object));
  }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(std::move(frames_[depth_ - 1].array)); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) {
      std::string_view what = ex.what();
      // Drop the library's "[json.exception.parse_error.101] " tag; keep its description.
      if (auto close = what.find("] "); what.starts_with("[json.exception") && close != what.npos)
        what.remove_prefix(close + 2);
      error_ = std::string(what);
    }
    return false;
  }

  Json take() { return std::move(root_); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  struct Frame {
    bool object;
    std::vector<std::pair<std::string, Json>> members;
    // Where each key stands, once an object is large enough for a scan of its keys to cost
    // more than a lookup: a file with a hundred thousand keys would otherwise take minutes.
    std::unordered_map<std::string, std::size_t> index;
    Json array = Json::array();
    std::string key;
  };

  static constexpr std::size_t kScannedKeys = 16;

  // Used only while the keys gathered are unique (Refuse, KeepLast).
  static Json* find(Frame& frame, const std::string& k) {
    auto& members = frame.members;
    if (members.size() <= kScannedKeys) {
      for (auto& [name, v] : members)
        if (name == k) return &v;
      return nullptr;
    }
    for (std::size_t i = frame.index.size(); i < members.size(); ++i)
      frame.index.emplace(members[i].first, i);
    auto it = frame.index.find(k);
    return it == frame.index.end() ? nullptr : &members[it->second].second;
  }

  bool put(Json&& v) {
    if (depth_ == 0) {
      root_ = std::move(v);
      return true;
    }
    Frame& frame = frames_[depth_ - 1];
    if (!frame.object) {
      frame.array.push_back(std::move(v));
    } else if (Json* same =
                   duplicates_ == Duplicates::KeepLast ? find(frame, frame.key) : nullptr) {
      *same = std::move(v);
    } else {
      frame.members.emplace_back(std::move(frame.key), std::move(v));  // KeepAll keeps repeats
    }
    return true;
  }

  bool open(bool object) {
    if (depth_ >= max_depth_) {
      error_ = fmt::format("nesting deeper than {} levels", max_depth_);
      return false;
    }
    // Frames are reused, so their buffers are allocated once per depth.
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.object = object;
    frame.members.clear();
    frame.index.clear();
    frame.array = Json::array();
    return true;
  }

  bool close(Json&& done) {
    --depth_;
    return put(std::move(done));
  }

  Duplicates duplicates_;
  std::size_t max_depth_;
  Json root_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::string error_;
};

std::string unknown_variant_in(std::string_view got, std::span<const std::string_view> expected) {
  std::string list;
  for (auto name : expected) {
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", name);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", got, list);
}

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The closing quote of the string whose text starts at `i`, or npos. Strings are most of a
// history's bytes (run output), so quotes are found with memchr: a quote closes the string when
// an even run of backslashes stands before it.
std::size_t closing_quote(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const void* hit = std::memchr(text.data() + i, '"', text.size() - i);
    if (hit == nullptr) return std::string_view::npos;
    std::size_t quote = static_cast<const char*>(hit) - text.data();
    std::size_t slashes = 0;
    while (quote - slashes > i && text[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    i = quote + 1;
  }
  return std::string_view::npos;
}

// Where the value that starts at `i` ends: past its closing bracket or quote, nesting and
// strings skipped without being parsed, or at the next space or punctuation for a bare number
// or literal. npos when a bracket or a string is left open.
std::size_t value_end(std::string_view text, std::size_t i) {
  char first = text[i];
  if (first == '"') {
    std::size_t quote = closing_quote(text, i + 1);
    return quote == std::string_view::npos ? quote : quote + 1;
  }
  if (first != '{' && first != '[') {
    while (i < text.size() && !is_json_space(text[i]) &&
           std::string_view(",]}[{\"").find(text[i]) == std::string_view::npos)
      ++i;
    return i;
  }
  std::size_t depth = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      i = closing_quote(text, i + 1);
      if (i == std::string_view::npos) return i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::string quote(std::string_view s) {
  // Written like a JSON string so control characters stay visible.
  return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<Json> parse(std::string_view text, Duplicates duplicates, std::size_t max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark at the start of the text");
  StrictBuilder builder(duplicates, max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
  if (!ok) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return builder.take();
}

Result<std::vector<std::string_view>> split_array(std::string_view text) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < text.size() && is_json_space(text[i])) ++i;
  };
  skip_space();
  if (i == text.size() || text[i] != '[') return fail("not an array");
  ++i;
  std::vector<std::string_view> elements;
  skip_space();
  if (i < text.size() && text[i] == ']') {
    ++i;
    skip_space();
    if (i != text.size()) return fail("text after the array");
    return elements;
  }
  while (true) {
    std::size_t start = i;
    // An element runs to the next "," or closing bracket outside its strings and nesting.
    while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}') {
      if (text[i] != '"' && text[i] != '[' && text[i] != '{') {
        ++i;
        continue;
      }
      i = value_end(text, i);
      if (i == std::string_view::npos) return fail("unterminated array");
    }
    if (i >= text.size()) return fail("unterminated array");
    std::size_t end = i;
    while (end > start && is_json_space(text[end - 1])) --end;
    if (end == start) return fail("empty element");
    elements.push_back(text.substr(start, end - start));
    if (text[i] == ',') {
      ++i;
      skip_space();
      continue;
    }
    if (text[i] != ']') return fail("unbalanced array");
    ++i;
    skip_space();
    if (i != text.size()) return fail("text after the array");
    return elements;
  }
}

Result<std::vector<std::string_view>> split_values(std::string_view text) {
  std::vector<std::string_view> values;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_json_space(text[i])) ++i;
    if (i == text.size()) return values;
    std::size_t start = i;
    i = value_end(text, i);
    if (i == std::string_view::npos) return fail("unterminated value");
    // A stray closing bracket is a value of its own, which its parse then refuses.
    if (i == start) ++i;
    values.push_back(text.substr(start, i - start));
  }
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string:
      return "string " + quote(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string missing_field(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return fail(unknown_variant_in(name, names));
}

Result<std::size_t> decode_unit_variant(const Json& v, std::string_view what,
                                        std::span<const std::string_view> names) {
  if (v.is_string()) return variant_index(v.get_ref<const std::string&>(), names);
  if (v.is_object()) {
    const auto& members = v.get_ref<const Json::object_t&>();
    if (members.size() != 1)
      return fail(fmt::format("invalid length {}, expected map with a single key", members.size()));
    auto index = variant_index(members.front().first, names);
    if (!index) return index;
    if (!members.front().second.is_null())
      return fail(invalid_type(members.front().second, "unit variant"));
    return index;
  }
  return fail(invalid_type(v, what));
}

std::string unknown_variant(std::string_view got,
                            std::initializer_list<std::string_view> expected) {
  return unknown_variant_in(got, {expected.begin(), expected.size()});
}

}  // namespace tevask::json
