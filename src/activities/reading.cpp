#include "activities/reading.hpp"

namespace tevask::activities {

Result<std::size_t> read_tag(const Json& v, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view what) {
  const Json* value = nullptr;
  if (v.is_object()) {
    auto it = v.find(tag);
    if (it == v.end()) return fail(json::missing_field(tag));
    value = &*it;
  } else if (v.is_array()) {
    if (v.empty()) return fail(json::missing_field(tag));
    value = &v[0];
  } else {
    return fail(json::invalid_type(v, what));
  }
  if (!value->is_string()) return fail(json::invalid_type(*value, "variant identifier"));
  const auto& name = value->get_ref<const std::string&>();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  std::string list;
  for (auto n : names) list += fmt::format("{}`{}`", list.empty() ? "" : ", ", n);
  return fail(fmt::format("unknown variant `{}`, expected one of {}", name, list));
}

}  // namespace tevask::activities
