// The reading rules shared by every record of the activity tree. A record is read from a parsed
// JSON value, either an object (keys in any order, unknown keys skipped) or an array of its
// values in key order. Readers consume the value: texts are moved out rather than copied, which
// keeps a large history from being held twice in memory while it loads.
//
// The history is parsed keeping repeated keys (json::Duplicates::KeepAll). The activity's own
// records take the last value of a repeated key; the records of the built-in actions and the AI
// error record refuse a repeated key, as their own rules say.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"

namespace tevask::activities {

using Status = Result<void>;

// How a field reads when its key is missing from an object, or when it is left off the end of
// an array (which is only allowed past the record's minimum length). Null is accepted only by
// optional members, whatever the presence.
enum class Presence : std::uint8_t {
  Required,   // missing: refused
  Defaulted,  // missing: keeps the record's default
  Nullable,   // missing: absent
};

enum class Repeats : std::uint8_t { LastWins, Refused };

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  Status (*read)(R&, Json&);
};

// A type that reads itself: `static Result<T> deserialize(Json&)`.
template <class T>
concept SelfReading = requires(Json& v) {
  { T::deserialize(v) } -> std::same_as<Result<T>>;
};

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

// Reads one value into `out`; integers follow json::Codec (no fractions, no exponents, range
// checked), null is refused unless `T` is optional.
template <class T>
Status take(T& out, Json& v) {
  if constexpr (std::same_as<T, std::string>) {
    if (!v.is_string()) return fail(json::invalid_type(v, "a string"));
    out = std::move(v.get_ref<std::string&>());
    return {};
  } else if constexpr (json::is_optional<T>) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto r = take(inner, v); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (is_vector<T>) {
    if (!v.is_array()) return fail(json::invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (auto& item : v) {
      typename T::value_type one{};
      if (auto r = take(one, item); !r) return r;
      out.push_back(std::move(one));
    }
    return {};
  } else if constexpr (SelfReading<T>) {
    auto r = T::deserialize(v);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return {};
  } else {
    auto r = json::Codec<T>::decode(v);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return {};
  }
}

// Reads a record by its field table. `skip` leading array elements belong to the caller (the
// tag of a variant record); `min_array` counts the elements after them that must be present.
template <class R, std::size_t N>
Result<R> read_fields(Json& v, R record, const std::array<Field<R>, N>& fields,
                      std::size_t min_array, std::string_view name, std::size_t skip = 0,
                      Repeats repeats = Repeats::LastWins) {
  static_assert(N <= 64);
  if (v.is_object()) {
    std::uint64_t seen = 0;
    // Walked, not looked up: the object may hold a key more than once.
    for (auto& [key, value] : v.get_ref<Json::object_t&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key != key) continue;
        auto bit = std::uint64_t{1} << i;
        if ((seen & bit) && repeats == Repeats::Refused)
          return fail(json::duplicate_field(fields[i].key));
        seen |= bit;
        if (auto r = fields[i].read(record, value); !r) return fail(std::move(r.error()));
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!(seen >> i & 1) && fields[i].presence == Presence::Required)
        return fail(json::missing_field(fields[i].key));
    return record;
  }
  if (v.is_array()) {
    std::size_t count = v.size() - skip;
    if (count > N)
      return fail(fmt::format("invalid length {}, expected {} elements in sequence", count, N));
    if (count < min_array)
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", count, name,
                              min_array));
    for (std::size_t i = 0; i < count; ++i)
      if (auto r = fields[i].read(record, v[skip + i]); !r) return fail(std::move(r.error()));
    return record;
  }
  return fail(json::invalid_type(v, fmt::format("struct {}", name)));
}

// A field reader bound to one member of the record.
template <auto Member>
Status member(auto& record, Json& v) {
  return take(record.*Member, v);
}

// Plain enumerations: the name as a string, or an object whose only key is the name and whose
// value is null.
template <class E>
Result<E> read_enum(const Json& v, std::span<const std::string_view> names, std::string_view what) {
  auto index = json::decode_unit_variant(v, what, names);
  if (!index) return fail(std::move(index.error()));
  return static_cast<E>(*index);
}

// The tag of a variant record: a string member anywhere in an object, or the first element of
// an array. Gives the variant's index in `names`.
Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view what,
                             Repeats repeats = Repeats::LastWins);

// Refuses a key given twice in any object inside `v` (the built-in actions' result records).
Status refuse_repeated_keys(const Json& v);
// Keeps the last value of a key given twice in any object inside `v`, at the place of its first
// occurrence, as a plain parse would (tool arguments kept as they came).
void keep_last_of_repeated_keys(Json& v);

}  // namespace tevask::activities
