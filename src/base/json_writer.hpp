// Writing records once, to any destination: JSON text (compact, or indented by two spaces as
// the settings file is) or a JSON value for command results and the app-state snapshot.
// A record's writer describes its keys once against `Writer`, so all forms agree on keys,
// order, nulls and left-out members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"

namespace tevask::json {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void string(std::string_view text) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual void uint(std::uint64_t value) = 0;
  virtual void sint(std::int64_t value) = 0;
  virtual void real(double value) = 0;
  // A value held as JSON, written member by member like the rest.
  void value(const Json& v);

  // Shorthands for the common member shapes.
  void text(std::string_view name, std::string_view v) {
    key(name);
    string(v);
  }
  void opt_text(std::string_view name, const std::optional<std::string>& v) {
    key(name);
    v ? string(*v) : null();
  }
  void flag(std::string_view name, bool v) {
    key(name);
    boolean(v);
  }
  void field_uint(std::string_view name, std::uint64_t v) {
    key(name);
    uint(v);
  }
  void field_sint(std::string_view name, std::int64_t v) {
    key(name);
    sint(v);
  }
  template <class T>
  void field_opt_int(std::string_view name, const std::optional<T>& v) {
    key(name);
    if (!v)
      null();
    else if constexpr (std::is_signed_v<T>)
      sint(*v);
    else
      uint(*v);
  }
  void strings(const std::vector<std::string>& list) {
    begin_array();
    for (const auto& s : list) string(s);
    end_array();
  }
  void strings(std::string_view name, const std::vector<std::string>& list) {
    key(name);
    strings(list);
  }
};

enum class Style {
  Compact,   // no spaces, no line breaks
  Indented,  // two spaces per level, "\n" line breaks, empty containers as {} and []
};

// Text with the library's escaping: the quotation mark, the backslash and characters below
// U+0020 (\b \t \n \f \r, else \u00xx in lower case); everything else as it is. Bytes that are
// not UTF-8 become U+FFFD, so the text is always valid JSON.
class TextWriter final : public Writer {
 public:
  explicit TextWriter(std::string& out, Style style = Style::Compact)
      : out_(out), indented_(style == Style::Indented) {}
  void begin_object() override { open('{'); }
  void end_object() override { close('}'); }
  void begin_array() override { open('['); }
  void end_array() override { close(']'); }
  void key(std::string_view name) override;
  void string(std::string_view text) override;
  void boolean(bool v) override;
  void null() override;
  void uint(std::uint64_t v) override;
  void sint(std::int64_t v) override;
  void real(double v) override;
  // A value already written as compact JSON, placed as the next value.
  void raw(std::string_view json_text);
  // Room for `more` bytes, for callers that know what is coming.
  void reserve(std::size_t more) { out_.reserve(out_.size() + more); }

 private:
  void before_value();
  void next_member();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  std::string& out_;
  bool indented_;
  bool after_key_ = false;
  std::vector<bool> empty_;  // per open container: nothing written in it yet
};

// Builds a JSON value with the same keys in the same order.
class TreeWriter final : public Writer {
 public:
  void begin_object() override;
  void end_object() override { open_.pop_back(); }
  void begin_array() override;
  void end_array() override { open_.pop_back(); }
  void key(std::string_view name) override { key_.assign(name); }
  void string(std::string_view text) override { put(Json(std::string(text))); }
  void boolean(bool v) override { put(Json(v)); }
  void null() override { put(Json(nullptr)); }
  void uint(std::uint64_t v) override { put(Json(v)); }
  void sint(std::int64_t v) override { put(Json(v)); }
  void real(double v) override { put(Json(v)); }

  [[nodiscard]] Json take() { return std::move(root_); }

 private:
  Json* put(Json&& v);
  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

// Appends `text` as a JSON string by TextWriter's rules.
void append_string(std::string& out, std::string_view text);

// A record as text or as a value, through its `write(Writer&, const R&)`.
template <class R>
[[nodiscard]] std::string to_text(const R& record, Style style = Style::Compact) {
  std::string out;
  TextWriter w(out, style);
  write(w, record);
  return out;
}
template <class R>
[[nodiscard]] Json to_tree(const R& record) {
  TreeWriter w;
  write(w, record);
  return w.take();
}

}  // namespace tevask::json
