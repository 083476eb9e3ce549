/*
 * Builds the error texts for table-driven record reading, picks the variant of a tagged record,
 * and deals with repeated keys across a whole value tree. Objects are walked member by member,
 * because a value parsed with KeepAll can hold a key twice and a lookup would hide that. The tag
 * is read without consuming anything, so the same value can then go to the record reader.
 */
#include "base/json_record.hpp"

#include <unordered_set>

namespace tevask::json {
namespace detail {

std::string prefixed(std::string_view key, const std::string& error) {
  return fmt::format("`{}`: {}", key, error);
}

// `count` leaves out skipped leading values: five elements with a skip of 1 against three fields
// report length 4, expected 3.
std::string too_long(std::size_t count, std::size_t fields) {
  return fmt::format("invalid length {}, expected {} elements in sequence", count, fields);
}

std::string too_short(std::size_t count, std::string_view name, std::size_t min) {
  return fmt::format("invalid length {}, expected struct {} with {} elements", count, name, min);
}

std::string at_most(const Json& v, std::size_t fields) {
  return invalid_value(v, fmt::format("an array of at most {} elements", fields));
}

std::string not_a_record(const Json& v, std::string_view name) {
  return invalid_type(v, fmt::format("struct {}", name));
}

}  // namespace detail

Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view what,
                             Repeats repeats) {
  const Json* value = nullptr;
  if (v.is_object()) {
    for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
      if (key != tag) continue;
      if (value != nullptr && repeats == Repeats::Refused) return fail(duplicate_field(tag));
      // Overwriting lets the last tag win, and only that one is type-checked below: 1 followed by
      // "exec" under the same tag reads as "exec".
      value = &member;
    }
    if (value == nullptr) return fail(missing_field(tag));
  } else if (v.is_array()) {
    if (v.empty()) return fail(missing_field(tag));
    value = &v[0];
  } else {
    return fail(invalid_type(v, what));
  }
  if (!value->is_string()) return fail(invalid_type(*value, "variant identifier"));
  return variant_index(value->get_ref<const std::string&>(), names);
}

Result<void> refuse_repeated_keys(const Json& v) {
  if (v.is_object()) {
    std::unordered_set<std::string_view> keys;
    for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
      // The set holds views into the keys of `v`, which stays unchanged during the walk.
      if (!keys.insert(key).second) return fail(duplicate_field(key));
      if (auto r = refuse_repeated_keys(member); !r) return r;
    }
  } else if (v.is_array()) {
    for (const auto& item : v)
      if (auto r = refuse_repeated_keys(item); !r) return r;
  }
  return {};
}

void keep_last_of_repeated_keys(Json& v) {
  if (v.is_object()) {
    auto& members = v.get_ref<Json::object_t&>();
    std::unordered_set<std::string_view> keys;
    bool repeated = false;
    for (const auto& [key, member] : members) repeated |= !keys.insert(key).second;
    if (repeated) {
      Json unique = Json::object();
      // Assigning to an existing key keeps its place: a=1, b=2, a=3 becomes a=3, b=2.
      for (auto& [key, member] : members) unique[key] = std::move(member);
      v = std::move(unique);
    }
    // The object is fetched again because the replacement above leaves `members` and the views in
    // `keys` dangling.
    for (auto& [key, member] : v.get_ref<Json::object_t&>()) keep_last_of_repeated_keys(member);
  } else if (v.is_array()) {
    for (auto& item : v) keep_last_of_repeated_keys(item);
  }
}

}  // namespace tevask::json
