/*
 * Applies changes to the provider settings and keeps the other holders of the same state in step:
 * the key store, the running client and the cached model lists. Each function first does what can
 * be refused, then updates and saves the settings, and only then touches the client where it has
 * to. Removing a key is the longest path, because the active role may have to move to another
 * provider that is ready.
 */
#include "ai/provider_setup.hpp"

#include <algorithm>
#include <optional>

#include "ai/provider_settings.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"

namespace tevask::ai {
namespace {

using settings::Settings;

// Covers 0x00 to 0x1F, DEL and 0x80 to 0x9F. It takes decoded code points, since bytes from 0x80
// to 0x9F also occur inside ordinary UTF-8 characters.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool acceptable_local_address(std::string_view url) {
  // Counts bytes, not characters, and comes before decoding so that an overlong text is never
  // expanded.
  if (url.size() > 300) return false;
  auto points = utf8::code_points(url);
  if (!points || std::ranges::any_of(
                     *points, [](char32_t c) { return is_control(c) || text::is_white_space(c); }))
    return false;
  auto parts = url::parse(url);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

}  // namespace

std::string local_address_message() {
  return "Escribe una dirección que empiece por http:// o https:// (por ejemplo, " +
         std::string(kDefaultLocalUrl) + ").";
}

void set_active_provider(settings::SettingsStore& settings, Provider p) {
  (void)settings.update([&](Settings& s) { s.active_provider = p; });
  settings.save();
}

Result<void> choose_provider_model(settings::SettingsStore& settings, secrets::KeyStore& keys,
                                   const AiClient& ai, Provider p, std::string_view model) {
  // Checked before either store below, so a refused model leaves both the stored model and the
  // active provider alone.
  if (!model_allowed(ai, keys, model)) return fail("Ese identificador de modelo no es válido.");
  store_provider_model(settings, p, model);
  set_active_provider(settings, p);
  return {};
}

void set_provider_effort(settings::SettingsStore& settings, AiClient& ai, Provider p, Effort e) {
  (void)settings.update([&](Settings& s) { s.providers[p].effort = e; });
  settings.save();
  ai.set_effort(p, e);
}

Result<void> remove_provider_key(settings::SettingsStore& settings, secrets::KeyStore& keys,
                                 ModelCache& cache, Provider p) {
  // Nothing else has been touched yet, so a failed removal can simply be returned.
  if (auto removed = keys.remove(p); !removed) return removed;
  // Resetting the model lets `provider_model` fall back to the first one gemini offers.
  if (p == Provider::Gemini && provider_model(settings.snapshot().providers, p) == kFreeModel) {
    (void)settings.update([](Settings& s) { s.providers[Provider::Gemini].model.reset(); });
    settings.save();
  }
  cache.remove_by_provider(p);
  // Asked outside the settings lock: the key store may wait for the secret store.
  std::optional<Provider> replacement;
  // The first other provider with a key wins, in the order of `kCloudProviders`: removing Claude's
  // key while OpenAI and Grok have theirs picks OpenAI.
  for (Provider c : kCloudProviders)
    if (c != p && keys.has(c)) {
      replacement = c;
      break;
    }
  (void)settings.update([&](Settings& s) {
    // Tested inside the update, so if another provider became active while the key store was being
    // asked, that choice stays.
    if (s.active_provider != p) return;
    auto local = s.providers.find(Provider::Local);
    bool local_ready = local != s.providers.end() && local->second.base_url.has_value();
    // A cloud provider with a key comes first, then the local server if it has a stored address.
    // Otherwise no provider is active. The local server never replaces itself.
    if (replacement)
      s.active_provider = replacement;
    else if (p != Provider::Local && local_ready)
      s.active_provider = Provider::Local;
    else
      s.active_provider.reset();
  });
  settings.save();
  return {};
}

Result<void> set_local_address(settings::SettingsStore& settings, AiClient& ai, ModelCache& cache,
                               std::string_view url) {
  std::string_view address = text::trim(url);
  while (address.ends_with('/')) address.remove_suffix(1);
  if (address.empty()) {
    (void)settings.update([](Settings& s) {
      s.providers[Provider::Local].base_url.reset();
      // Without a stored address the local server no longer counts as configured, so it cannot
      // stay active.
      if (s.active_provider == Provider::Local) s.active_provider.reset();
    });
    settings.save();
    ai.set_local_url(kDefaultLocalUrl);
    return {};
  }
  if (!acceptable_local_address(address)) return fail(local_address_message());
  (void)settings.update(
      [&](Settings& s) { s.providers[Provider::Local].base_url = std::string(address); });
  settings.save();
  ai.set_local_url(address);
  // The cached list came from the server at the previous address and may not match the new one.
  cache.remove_by_provider(Provider::Local);
  return {};
}

}  // namespace tevask::ai
