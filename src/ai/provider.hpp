// The AI providers' shared vocabulary: the five providers in their index order, their ids and
// display names, the effort levels, and the model identifier rule.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/enum_names.hpp"
#include "base/json.hpp"

namespace tevask::ai {

// Ordered by index everywhere a table is keyed by provider.
enum class Provider : std::uint8_t { Gemini, Claude, Openai, Grok, Local };

inline constexpr std::array<Provider, 5> kProviders = {
    Provider::Gemini, Provider::Claude, Provider::Openai, Provider::Grok, Provider::Local};
// The four that need a key; asked in this order by the free-model rule.
inline constexpr std::array<Provider, 4> kCloudProviders = {Provider::Gemini, Provider::Claude,
                                                            Provider::Openai, Provider::Grok};
inline constexpr EnumNames<Provider, 5> kProviderIds{
    {"gemini", "claude", "openai", "grok", "local"}};

[[nodiscard]] constexpr std::string_view provider_id(Provider p) {
  return kProviderIds.name(p);
}
[[nodiscard]] std::string_view display_name(Provider p);

// Exact, case-sensitive; any other text is the unknown-variant error listing the five ids.
[[nodiscard]] Result<Provider> provider_from_name(std::string_view name);

enum class Effort : std::uint8_t { Low, Medium, High };
inline constexpr EnumNames<Effort, 3> kEffortIds{{"low", "medium", "high"}};
[[nodiscard]] constexpr std::string_view effort_id(Effort e) {
  return kEffortIds.name(e);
}

// The hosted model of the gemini provider that is served without a key.
inline constexpr std::string_view kFreeModel = "gemini-3.5-flash-lite-gratis";

// After trimming: 1 to 128 bytes of ASCII letters, digits and "-./:@_", no "..", no leading "/".
[[nodiscard]] bool is_valid_model_id(std::string_view id);

}  // namespace tevask::ai

namespace tevask::json {

// A provider id as a string, or as an object with that id as its only member and null as value.
template <>
struct Codec<ai::Provider> {
  static Result<ai::Provider> decode(const Json& v);
};
template <>
struct Codec<ai::Effort> {
  static Result<ai::Effort> decode(const Json& v);
};

}  // namespace tevask::json

namespace tevask::ai {

// The models offered when no presets replace them; the first is the provider's default. Empty
// for the local server.
[[nodiscard]] std::span<const std::string_view> builtin_models(Provider p);

}  // namespace tevask::ai
