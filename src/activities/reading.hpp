// The reading rules shared by every record of the activity tree. A record is read from a parsed
// JSON value, either an object (keys in any order, unknown keys skipped) or an array of its
// values in key order. Readers consume the value: texts are moved out rather than copied, which
// keeps a large history from being held twice in memory while it loads.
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

#include "json.hpp"

namespace tevask::activities {

using Status = Result<void>;

// How a field reads when its key is missing from an object, or when it is left off the end of
// an array (which is only allowed past the record's minimum length).
enum class Presence : std::uint8_t {
  Required,   // missing: refused; null: refused
  Defaulted,  // missing: keeps the record's default; null: refused
  Nullable,   // missing or null: absent
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  Status (*read)(R&, Json&);
};

// A type that reads itself: `static Result<T> read(Json&)`.
template <class T>
concept SelfReading = requires(Json& v) {
  { T::read(v) } -> std::same_as<Result<T>>;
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
    auto r = T::read(v);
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
                      std::size_t min_array, std::string_view name, std::size_t skip = 0) {
  static_assert(N <= 64);
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto& [key, value] : v.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key != key) continue;
        seen |= std::uint64_t{1} << i;
        if (!(fields[i].presence == Presence::Nullable && value.is_null()))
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
    for (std::size_t i = 0; i < count; ++i) {
      Json& value = v[skip + i];
      if (fields[i].presence == Presence::Nullable && value.is_null()) continue;
      if (auto r = fields[i].read(record, value); !r) return fail(std::move(r.error()));
    }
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
Result<E> read_enum(const Json& v, std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = v.get_ptr<const std::string*>();
  } else if (v.is_object()) {
    if (v.size() != 1)
      return fail(fmt::format("invalid length {}, expected 1 element in map", v.size()));
    auto it = v.begin();
    if (!it->is_null()) return fail(json::invalid_type(*it, "unit variant"));
    name = &it.key();
  } else {
    return fail(json::invalid_type(v, "variant identifier"));
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *name) return static_cast<E>(i);
  std::string list;
  for (auto n : names) list += fmt::format("{}`{}`", list.empty() ? "" : ", ", n);
  return fail(fmt::format("unknown variant `{}`, expected one of {}", *name, list));
}

// The tag of a variant record: a string member anywhere in an object, or the first element of
// an array. Gives the variant's index in `names`.
Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view what);

}  // namespace tevask::activities
