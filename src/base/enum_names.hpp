// The written names of a plain enumeration, in the order of its values: one table that gives a
// value's name and finds the value of a name.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tevask {

template <class E, std::size_t N>
class EnumNames {
 public:
  constexpr explicit EnumNames(std::array<std::string_view, N> names) : names_(names) {}

  [[nodiscard]] constexpr std::string_view name(E value) const {
    return names_[static_cast<std::size_t>(value)];
  }
  // Exact and case-sensitive.
  [[nodiscard]] constexpr std::optional<E> find(std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i)
      if (names_[i] == name) return static_cast<E>(i);
    return std::nullopt;
  }
  [[nodiscard]] constexpr std::size_t size() const { return N; }
  [[nodiscard]] constexpr std::string_view operator[](std::size_t i) const { return names_[i]; }
  // The names in order, as the JSON readers list them in their errors.
  [[nodiscard]] constexpr std::span<const std::string_view> names() const { return names_; }
  constexpr operator std::span<const std::string_view>() const { return names_; }  // NOLINT

 private:
  std::array<std::string_view, N> names_;
};

}  // namespace tevask
