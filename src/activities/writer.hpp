// One way of writing the activity records, two destinations: compact JSON text (history.json)
// and a JSON value (events, command results, the app-state snapshot). Records describe their
// keys once, against `Writer`, so both forms always agree on keys, order and nulls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace tevask::activities {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  // Keys are the records' own camelCase names: plain ASCII that needs no escaping.
  virtual void key(std::string_view name) = 0;
  virtual void string(std::string_view text) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual void uint(std::uint64_t value) = 0;
  virtual void sint(std::int64_t value) = 0;
  // A value held as JSON (tool arguments, results of other subsystems), written as it is.
  virtual void value(const Json& value) = 0;

  // Shorthands for the common member shapes.
  void text(std::string_view name, std::string_view value) {
    key(name);
    string(value);
  }
  void opt_text(std::string_view name, const std::optional<std::string>& value) {
    key(name);
    value ? string(*value) : null();
  }
  void flag(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }
  void field_uint(std::string_view name, std::uint64_t n) {
    key(name);
    uint(n);
  }
  void field_sint(std::string_view name, std::int64_t n) {
    key(name);
    sint(n);
  }
  template <class T>
  void field_opt_int(std::string_view name, const std::optional<T>& n) {
    key(name);
    if (!n)
      null();
    else if constexpr (std::is_signed_v<T>)
      sint(*n);
    else
      uint(*n);
  }
  void strings(std::string_view name, const std::vector<std::string>& list) {
    key(name);
    begin_array();
    for (const auto& s : list) string(s);
    end_array();
  }
};

// Compact text: no spaces or line breaks; in strings only the quotation mark, the backslash and
// characters below U+0020 are escaped (\b \t \n \f \r, else \u00xx in lower case). Bytes that
// are not UTF-8 are written as U+FFFD, so the text is always valid JSON.
class TextWriter final : public Writer {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}
  void begin_object() override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void key(std::string_view name) override;
  void string(std::string_view text) override;
  void boolean(bool value) override;
  void null() override;
  void uint(std::uint64_t value) override;
  void sint(std::int64_t value) override;
  void value(const Json& value) override;

 private:
  void separate() {
    if (comma_) out_.push_back(',');
    comma_ = true;
  }
  std::string& out_;
  bool comma_ = false;
};

// Builds a JSON value with the same keys in the same order.
class TreeWriter final : public Writer {
 public:
  void begin_object() override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void key(std::string_view name) override;
  void string(std::string_view text) override;
  void boolean(bool value) override;
  void null() override;
  void uint(std::uint64_t value) override;
  void sint(std::int64_t value) override;
  void value(const Json& value) override;

  [[nodiscard]] Json take() { return std::move(root_); }

 private:
  Json* put(Json&& v);
  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

// Appends `text` as a JSON string literal by the rules of TextWriter.
void append_json_string(std::string& out, std::string_view text);

// The whole record as text, or as a value: `write` is the record's writer.
template <class R>
[[nodiscard]] std::string to_text(const R& record) {
  std::string out;
  TextWriter w(out);
  write(w, record);
  return out;
}
template <class R>
[[nodiscard]] Json to_json(const R& record) {
  TreeWriter w;
  write(w, record);
  return w.take();
}

}  // namespace tevask::activities
