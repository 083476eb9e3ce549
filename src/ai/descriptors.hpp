// The provider cards the page shows: name, vendor, key hint, key page, whether the provider is
// ready, its model and the models to choose from, its effort.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/client.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "secrets/key_store.hpp"
#include "settings/store.hpp"

namespace tevask::ai {

struct ModelOption {
  std::string id;
  std::string label;
  bool recommended = false;
  bool operator==(const ModelOption&) const = default;
};

// The model list each provider's API gave last, in memory only. The lock is held only for the
// copy, the replacement or the removal, never together with the settings or client locks.
class ModelCache {
 public:
  // The last list fetched for the provider, replaced whole; none when nothing was fetched since
  // start-up or since the list was dropped.
  [[nodiscard]] std::optional<std::vector<ModelOption>> get(Provider p) const;
  void replace(Provider p, std::vector<ModelOption> list);
  void remove_by_provider(Provider p);

 private:
  mutable std::mutex mutex_;
  std::map<Provider, std::vector<ModelOption>> lists_;
};

struct ProviderDescriptor {
  Provider id;
  Effort effort;
  bool effort_supported;
  std::string name;
  std::string vendor;
  std::string key_hint;
  std::string console_url;
  bool configured;
  std::string model;
  std::vector<ModelOption> models;
  std::optional<std::string> base_url;  // the local server only
};

// {id, label, recommended}; {id, effort, effortSupported, name, vendor, keyHint, consoleUrl,
// configured, model, models, baseUrl}.
void write(json::Writer& w, const ModelOption& option);
void write(json::Writer& w, const ProviderDescriptor& descriptor);
[[nodiscard]] Json to_json(const ModelOption& option);
[[nodiscard]] Json to_json(const ProviderDescriptor& descriptor);

// Whether the Responses dialect sends an effort level for this model.
[[nodiscard]] bool supports_reasoning_effort(Provider p, std::string_view model);

// The vendor's page for API keys.
[[nodiscard]] std::string_view console_url(Provider p);

// The service behind the provider, as its card names it ("API de Anthropic").
[[nodiscard]] std::string_view provider_vendor(Provider p);

// One provider's card. Reads the settings, the key store, the cache and the client; changes
// nothing; never fails. May wait on the key store, so it runs on the blocking pool.
[[nodiscard]] ProviderDescriptor provider_descriptor(const settings::SettingsStore& settings,
                                                     secrets::KeyStore& keys,
                                                     const ModelCache& cache, const AiClient& ai,
                                                     Provider p);

}  // namespace tevask::ai
