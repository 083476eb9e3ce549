/*
 * Decides questions about a parsed value that concern its shape rather than its fields: which
 * variant a tag names, and whether some object repeats a key. The tag lookup and the refusing
 * check leave the value untouched and report failure through their result, while the last function
 * rewrites the value in place and cannot refuse it.
 */
#include "activities/reading.hpp"

#include <unordered_set>

namespace tevask::activities {

Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view what,
                             Repeats repeats) {
  const Json* value = nullptr;
  if (v.is_object()) {
    // Walked to the end even after a match: with LastWins, "state" given as "a" and then "b"
    // leaves the pointer on "b".
    for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
      if (key != tag) continue;
      if (value != nullptr && repeats == Repeats::Refused) return fail(json::duplicate_field(tag));
      value = &member;
    }
    if (value == nullptr) return fail(json::missing_field(tag));
  } else if (v.is_array()) {
    if (v.empty()) return fail(json::missing_field(tag));
    value = &v[0];
  } else {
    return fail(json::invalid_type(v, what));
  }
  if (!value->is_string()) return fail(json::invalid_type(*value, "variant identifier"));
  return json::variant_index(value->get_ref<const std::string&>(), names);
}

Status refuse_repeated_keys(const Json& v) {
  if (v.is_object()) {
    std::unordered_set<std::string_view> keys;
    for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
      if (!keys.insert(key).second) return fail(json::duplicate_field(key));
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
      // Keys a=1, b=2, a=3 become a=3, b=2. The views in the set point into the old members, so
      // they must not be used after the assignment.
      Json unique = Json::object();
      for (auto& [key, member] : members) unique[key] = std::move(member);
      v = std::move(unique);
    }
    // Fetched anew, because the assignment above may have replaced the object that members refers
    // to.
    for (auto& [key, member] : v.get_ref<Json::object_t&>()) keep_last_of_repeated_keys(member);
  } else if (v.is_array()) {
    for (auto& item : v) keep_last_of_repeated_keys(item);
  }
}

}  // namespace tevask::activities
