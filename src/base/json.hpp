// The one JSON layer of the program: the ordered value type, a strict reader for files and
// commands, and typed decoding with error texts in the form the page already knows.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tevask {

using Json = nlohmann::ordered_json;

}  // namespace tevask

namespace tevask::json {

// What the reader does with a key repeated in one object. KeepAll keeps every member in text
// order, repeats included, for record readers that walk the members and apply their own rule
// (base/json_record.hpp). A value read that way must only be walked, never looked up by key nor
// written out.
enum class Duplicates { Refuse, KeepLast, KeepAll };

// Parses one JSON text. Refuses a byte-order mark, invalid UTF-8, anything after the value,
// nesting deeper than `max_depth` levels and, unless told otherwise, a key repeated in one
// object.
[[nodiscard]] Result<Json> parse(std::string_view text, Duplicates duplicates = Duplicates::Refuse,
                                 std::size_t max_depth = 256);

// The element texts of a JSON array, found without parsing them: white space around the array
// is allowed, nothing else. Each element still has to be parsed; only the array's own
// punctuation, strings and nesting are checked here. Lets large arrays be read in parallel.
[[nodiscard]] Result<std::vector<std::string_view>> split_array(std::string_view text);

// The texts of the JSON values standing one after another, separated by white space (as programs
// print one record per line): found without parsing them, so each still has to be parsed. An
// empty text or only white space gives none.
[[nodiscard]] Result<std::vector<std::string_view>> split_values(std::string_view text);

// Compact form; text that is not valid UTF-8 is written with replacement characters.
[[nodiscard]] std::string dump(const Json& value);
// Two-space indentation, no final newline.
[[nodiscard]] std::string dump_pretty(const Json& value);

// "string \"abc\"", "integer `5`", "floating point `5.0`", "boolean `true`", "null", "map",
// "sequence": how a value is named in a decoding error.
[[nodiscard]] std::string describe(const Json& value);
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);
[[nodiscard]] std::string invalid_value(const Json& value, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view key);
[[nodiscard]] std::string duplicate_field(std::string_view key);
[[nodiscard]] std::string unknown_variant(std::string_view got,
                                          std::initializer_list<std::string_view> expected);

// Typed decoding. A record type T gets a specialisation with `static Result<T> decode(const
// Json&)`, beside the record.
template <class T>
struct Codec;

template <class T>
[[nodiscard]] Result<T> decode(const Json& value) {
  return Codec<T>::decode(value);
}

template <>
struct Codec<std::string> {
  static Result<std::string> decode(const Json& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct Codec<bool> {
  static Result<bool> decode(const Json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
  }
};

template <>
struct Codec<double> {
  static Result<double> decode(const Json& v) {
    if (!v.is_number()) return fail(invalid_type(v, "f64"));
    return v.get<double>();
  }
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::same_as<T, std::int8_t>) return "i8";
  if constexpr (std::same_as<T, std::int16_t>) return "i16";
  if constexpr (std::same_as<T, std::int32_t>) return "i32";
  if constexpr (std::same_as<T, std::int64_t>) return "i64";
  if constexpr (std::same_as<T, std::uint8_t>) return "u8";
  if constexpr (std::same_as<T, std::uint16_t>) return "u16";
  if constexpr (std::same_as<T, std::uint32_t>) return "u32";
  if constexpr (std::same_as<T, std::uint64_t>) return "u64";
  return "integer";
}

// Integers must be written as integers: 5.0 is refused.
template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
  static Result<T> decode(const Json& v) {
    constexpr auto name = integer_name<T>();
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return fail(invalid_value(v, name));
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      auto s = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (s < 0) return fail(invalid_value(v, name));
        if (static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max())
          return fail(invalid_value(v, name));
      } else {
        if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max())
          return fail(invalid_value(v, name));
      }
      return static_cast<T>(s);
    }
    return fail(invalid_type(v, name));
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Result<std::optional<T>> decode(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::decode(v);
    if (!inner) return fail(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Result<std::vector<T>> decode(const Json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto one = Codec<T>::decode(item);
      if (!one) return fail(std::move(one.error()));
      out.push_back(std::move(*one));
    }
    return out;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> decode(const Json& v) {
    if (!v.is_object()) return fail(invalid_type(v, "a map"));
    std::map<std::string, T> out;
    for (const auto& [key, item] : v.items()) {
      auto one = Codec<T>::decode(item);
      if (!one) return fail(std::move(one.error()));
      out.insert_or_assign(key, std::move(*one));
    }
    return out;
  }
};

template <>
struct Codec<Json> {
  static Result<Json> decode(const Json& v) { return v; }
};

// An enumeration without data: its name as a string, or an object with that name as its one
// member and null as its value. Gives the index of the name in `names`.
[[nodiscard]] Result<std::size_t> decode_unit_variant(const Json& v, std::string_view what,
                                                      std::span<const std::string_view> names);
// Finds `name` among `names`, or the unknown-variant error listing them.
[[nodiscard]] Result<std::size_t> variant_index(std::string_view name,
                                                std::span<const std::string_view> names);

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Reads the members of one JSON object, keeping the first error. After an error every read
// gives a default value, so a record decoder can read all its fields and check once.
class ObjectReader {
 public:
  explicit ObjectReader(const Json& value) : value_(value) {
    if (!value.is_object()) error_ = invalid_type(value, "struct");
  }

  // A required member: missing (or null, unless T is optional) is an error.
  template <class T>
  T req(std::string_view key) {
    if (!error_.empty()) return T{};
    const Json* v = find(key);
    if (v == nullptr) {
      if constexpr (is_optional<T>) return T{};
      error_ = missing_field(key);
      return T{};
    }
    return take<T>(*v);
  }

  // A member that may be missing or null.
  template <class T>
  std::optional<T> opt(std::string_view key) {
    if (!error_.empty()) return std::nullopt;
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return take<T>(*v);
  }

  // A member that may be missing, in which case it takes the default.
  template <class T>
  T get_or(std::string_view key, T fallback) {
    if (!error_.empty()) return fallback;
    const Json* v = find(key);
    if (v == nullptr) return fallback;
    return take<T>(*v);
  }

  // The raw member, or null when missing.
  [[nodiscard]] const Json* find(std::string_view key) const {
    if (!value_.is_object()) return nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }

  void set_error(std::string text) {
    if (error_.empty()) error_ = std::move(text);
  }
  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // The finished record, or the first error.
  template <class T>
  Result<T> finish(T record) {
    if (!error_.empty()) return fail(error_);
    return record;
  }

 private:
  template <class T>
  T take(const Json& v) {
    auto r = Codec<T>::decode(v);
    if (!r) {
      error_ = std::move(r.error());
      return T{};
    }
    return std::move(*r);
  }

  const Json& value_;
  std::string error_;
};

}  // namespace tevask::json
