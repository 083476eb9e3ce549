// One field table per record: each key of a record's JSON form declared once, in the order it
// is written, with how its value is read and written. Reading is strict by the record's rules
// (which keys must be there, what a key given twice does, whether an array of values may stand
// for the object); writing gives the table's keys in the table's order through any
// json::Writer, so the file, the command results and the snapshot agree.
//
// Readers consume the parsed value: texts are moved out rather than copied, which keeps a large
// file from being held twice in memory while it loads. A value parsed with
// json::Duplicates::KeepAll is walked member by member, so each record applies its own rule to
// a repeated key.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::json {

// How a field reads when its key is missing from an object, or when it is left off the end of
// an array. Null is accepted only by optional members, whatever the presence.
enum class Presence : std::uint8_t {
  Required,   // missing: refused
  Defaulted,  // missing: keeps the record's default
  Nullable,   // missing: absent
};

// A recognised key given twice in one object.
enum class Repeats : std::uint8_t { LastWins, Refused };

// What an array in place of the record's object means.
enum class ArrayForm : std::uint8_t {
  Refused,
  Sequence,    // the values in table order; at least `min_array` of them
  Positional,  // the values in table order, any number up to all; then checked as an object
};

// When a member is left out of the written object.
enum class Omit : std::uint8_t {
  Never,
  WhenEmpty,  // no value, an empty text or list, or false
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence = Presence::Defaulted;
  Result<void> (*read)(R&, Json&) = nullptr;   // none: written only, its key is not recognised
  void (*write)(Writer&, const R&) = nullptr;  // none: read only (an older form)
  bool (*left_out)(const R&) = nullptr;        // true: not written this time
};

struct Rules {
  std::string_view name;  // "Settings": a type error says "expected struct Settings"
  Repeats repeats = Repeats::LastWins;
  ArrayForm array = ArrayForm::Refused;
  std::size_t min_array = 0;  // Sequence only
  std::size_t skip = 0;       // leading array values that belong to the caller (a tag)
  bool name_errors = false;   // a field's error is prefixed with "`key`: "
};

// A type that reads itself from a value it may consume.
template <class T>
concept SelfReading = requires(Json& v) {
  { T::deserialize(v) } -> std::same_as<Result<T>>;
};

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_text_map = false;
template <class T>
inline constexpr bool is_text_map<std::map<std::string, T>> = true;

// Reads one value into `out`. Integers and enumerations follow their json::Codec (no fractions
// or exponents, range checked); null is refused unless `T` is optional; a map keeps the later
// of two entries with one key.
template <class T>
[[nodiscard]] Result<void> take(T& out, Json& v) {
  if constexpr (std::same_as<T, std::string>) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    out = std::move(v.get_ref<std::string&>());
    return {};
  } else if constexpr (std::same_as<T, Json>) {
    out = std::move(v);
    return {};
  } else if constexpr (is_optional<T>) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto r = take(inner, v); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (is_vector<T>) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (auto& item : v) {
      typename T::value_type one{};
      if (auto r = take(one, item); !r) return r;
      out.push_back(std::move(one));
    }
    return {};
  } else if constexpr (is_text_map<T>) {
    if (!v.is_object()) return fail(invalid_type(v, "a map"));
    out.clear();
    for (auto& [key, item] : v.get_ref<Json::object_t&>()) {
      typename T::mapped_type one{};
      if (auto r = take(one, item); !r) return r;
      out.insert_or_assign(key, std::move(one));
    }
    return {};
  } else if constexpr (SelfReading<T>) {
    auto r = T::deserialize(v);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return {};
  } else {
    auto r = Codec<T>::decode(v);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return {};
  }
}

// Writes one value; a record is written by its own `write(Writer&, const T&)`.
template <class T>
void put(Writer& w, const T& v) {
  if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    w.string(v);
  } else if constexpr (std::same_as<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::integral<T>) {
    if constexpr (std::is_signed_v<T>)
      w.sint(v);
    else
      w.uint(v);
  } else if constexpr (std::floating_point<T>) {
    w.real(v);
  } else if constexpr (std::same_as<T, Json>) {
    w.value(v);
  } else if constexpr (is_optional<T>) {
    if (v)
      put(w, *v);
    else
      w.null();
  } else if constexpr (is_vector<T>) {
    w.begin_array();
    for (const auto& item : v) put(w, item);
    w.end_array();
  } else if constexpr (is_text_map<T>) {
    w.begin_object();
    for (const auto& [key, item] : v) {
      w.key(key);
      put(w, item);
    }
    w.end_object();
  } else {
    write(w, v);
  }
}

template <class T>
[[nodiscard]] bool is_empty(const T& v) {
  if constexpr (std::same_as<T, bool>)
    return !v;
  else if constexpr (is_optional<T>)
    return !v.has_value();
  else
    return v.empty();
}

namespace detail {

template <class R, class T>
R record_of(T R::*);
template <auto M>
using RecordOf = decltype(record_of(M));

template <auto M>
Result<void> read_member(RecordOf<M>& r, Json& v) {
  return take(r.*M, v);
}
template <auto M>
void write_member(Writer& w, const RecordOf<M>& r) {
  put(w, r.*M);
}
template <auto M>
bool member_empty(const RecordOf<M>& r) {
  return is_empty(r.*M);
}
// An enumeration value (or an optional one, none written as null) written as its name.
template <auto Name, class V>
void put_named(Writer& w, const V& v) {
  if constexpr (is_optional<V>) {
    if (v)
      w.string(Name(*v));
    else
      w.null();
  } else {
    w.string(Name(v));
  }
}
// An enumeration member (or an optional one) written as its name.
template <auto M, auto Name>
void write_named(Writer& w, const RecordOf<M>& r) {
  put_named<Name>(w, r.*M);
}

[[nodiscard]] std::string prefixed(std::string_view key, const std::string& error);
[[nodiscard]] std::string too_long(std::size_t count, std::size_t fields);
[[nodiscard]] std::string too_short(std::size_t count, std::string_view name, std::size_t min);
[[nodiscard]] std::string at_most(const Json& v, std::size_t fields);
[[nodiscard]] std::string not_a_record(const Json& v, std::string_view name);

// Only a member that may be left out needs a test of emptiness.
template <auto M, Omit O>
constexpr auto left_out_if() {
  using Test = bool (*)(const RecordOf<M>&);
  if constexpr (O == Omit::WhenEmpty)
    return Test{&member_empty<M>};
  else
    return Test{nullptr};
}

}  // namespace detail

// The field of member `M`: read and written as its type says.
template <auto M, Omit O = Omit::Never>
constexpr Field<detail::RecordOf<M>> field(std::string_view key, Presence presence) {
  return {key, presence, &detail::read_member<M>, &detail::write_member<M>,
          detail::left_out_if<M, O>()};
}

// An enumeration member: read through its codec, written as `Name(value)`.
template <auto M, auto Name, Omit O = Omit::Never>
constexpr Field<detail::RecordOf<M>> named(std::string_view key, Presence presence) {
  return {key, presence, &detail::read_member<M>, &detail::write_named<M, Name>,
          detail::left_out_if<M, O>()};
}

// A member that is read and never written: an older form, or a record that is only an input.
template <auto M>
constexpr Field<detail::RecordOf<M>> read_only(std::string_view key, Presence presence) {
  return {key, presence, &detail::read_member<M>, nullptr, nullptr};
}

// A member that is written and never read: a record that is only an output.
template <auto M, Omit O = Omit::Never>
constexpr Field<detail::RecordOf<M>> written(std::string_view key) {
  return {key, Presence::Required, nullptr, &detail::write_member<M>, detail::left_out_if<M, O>()};
}

// A field whose value is read by `read` instead of by its type.
template <class R>
constexpr Field<R> read_with(Field<R> f, Result<void> (*read)(R&, Json&)) {
  f.read = read;
  return f;
}

// Reads a record by its table into `record`, whose members start at their defaults.
template <class R>
[[nodiscard]] Result<R> read_record(Json& v, R record, std::span<const Field<R>> fields,
                                    const Rules& rules) {
  auto field_error = [&](const Field<R>& f, std::string&& error) {
    return rules.name_errors ? detail::prefixed(f.key, error) : std::move(error);
  };
  // The first required field not seen, in table order.
  auto missing = [&](std::uint64_t seen) -> const Field<R>* {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!(seen >> i & 1) && fields[i].read && fields[i].presence == Presence::Required)
        return &fields[i];
    return nullptr;
  };
  if (fields.size() > 64) return fail("a record of more than 64 fields");
  if (v.is_object()) {
    std::uint64_t seen = 0;
    // Walked, not looked up: the object may hold a key more than once.
    for (auto& [key, value] : v.get_ref<Json::object_t&>()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (f.key != key || f.read == nullptr) continue;
        auto bit = std::uint64_t{1} << i;
        if ((seen & bit) && rules.repeats == Repeats::Refused) return fail(duplicate_field(f.key));
        seen |= bit;
        if (auto r = f.read(record, value); !r) return fail(field_error(f, std::move(r.error())));
        break;
      }
    }
    if (const auto* f = missing(seen)) return fail(missing_field(f->key));
    return record;
  }
  if (v.is_array() && rules.array != ArrayForm::Refused) {
    // The array forms give the values of the table's fields in its order.
    std::size_t count = v.size() - std::min(v.size(), rules.skip);
    if (rules.array == ArrayForm::Positional && count > fields.size())
      return fail(detail::at_most(v, fields.size()));
    if (count > fields.size()) return fail(detail::too_long(count, fields.size()));
    if (rules.array == ArrayForm::Sequence && count < rules.min_array)
      return fail(detail::too_short(count, rules.name, rules.min_array));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto& f = fields[i];
      if (f.read == nullptr) continue;  // a written-only member's place is kept, its value unread
      if (auto r = f.read(record, v[rules.skip + i]); !r)
        return fail(field_error(f, std::move(r.error())));
      seen |= std::uint64_t{1} << i;
    }
    if (rules.array == ArrayForm::Positional)
      if (const auto* f = missing(seen)) return fail(missing_field(f->key));
    return record;
  }
  return fail(detail::not_a_record(v, rules.name));
}

template <class R, std::size_t N>
[[nodiscard]] Result<R> read_record(Json& v, R record, const std::array<Field<R>, N>& fields,
                                    const Rules& rules) {
  static_assert(N <= 64);
  return read_record(v, std::move(record), std::span<const Field<R>>(fields), rules);
}

// The members of the table that are written, in its order, into an object already open.
template <class R>
void write_fields(Writer& w, const R& record, std::span<const Field<R>> fields) {
  for (const auto& f : fields) {
    if (f.write == nullptr || (f.left_out != nullptr && f.left_out(record))) continue;
    w.key(f.key);
    f.write(w, record);
  }
}

template <class R, std::size_t N>
void write_record(Writer& w, const R& record, const std::array<Field<R>, N>& fields) {
  w.begin_object();
  write_fields(w, record, std::span<const Field<R>>(fields));
  w.end_object();
}

// The tag of a variant record: a string member anywhere in an object, or the first element of
// an array. Gives the variant's index in `names`.
[[nodiscard]] Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                                           std::span<const std::string_view> names,
                                           std::string_view what,
                                           Repeats repeats = Repeats::LastWins);

// One variant of a record tagged by a member: its own fields after the tag.
template <class R>
struct Variant {
  std::string_view name;  // in the array form's length error
  std::span<const Field<R>> fields;
  std::size_t min_array = 0;
};

// A record tagged by one member ("type": "exec"), each tag value with its own fields.
template <class R>
struct Variants {
  std::string_view tag;
  std::string_view what;                  // "internally tagged enum Action"
  std::span<const std::string_view> ids;  // the tag's values, by variant index
  std::span<const Variant<R>> variants;   // in the order of `ids`
  std::size_t (*index_of)(const R&);
  void (*set_index)(R&, std::size_t);
  Repeats repeats = Repeats::LastWins;
};

template <class R>
[[nodiscard]] Result<R> read_variant(Json& v, const Variants<R>& table) {
  auto index = read_tag(v, table.tag, table.ids, table.what, table.repeats);
  if (!index) return fail(std::move(index.error()));
  R record{};
  table.set_index(record, *index);
  const auto& variant = table.variants[*index];
  return read_record(v, std::move(record), variant.fields,
                     Rules{.name = variant.name,
                           .repeats = table.repeats,
                           .array = ArrayForm::Sequence,
                           .min_array = variant.min_array,
                           .skip = 1});
}

// The tag first, then the variant's fields.
template <class R>
void write_variant(Writer& w, const R& record, const Variants<R>& table) {
  auto index = table.index_of(record);
  w.begin_object();
  w.key(table.tag);
  w.string(table.ids[index]);
  write_fields(w, record, table.variants[index].fields);
  w.end_object();
}

// Refuses a key given twice in any object inside `v`.
[[nodiscard]] Result<void> refuse_repeated_keys(const Json& v);
// Keeps the last value of a key given twice in any object inside `v`, at the place of its first
// occurrence, as a plain parse would.
void keep_last_of_repeated_keys(Json& v);

// Command arguments and other values read without being consumed: a copy is read.
template <class T>
requires SelfReading<T>
struct Codec<T> {
  static Result<T> decode(const Json& v) {
    Json copy = v;
    return T::deserialize(copy);
  }
};

}  // namespace tevask::json
