// Provider API keys: one entry per provider in the desktop's secret store, never in a file.
// Every call may wait for the secret store, so it runs on the blocking pool.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ai/provider.hpp"
#include "base/result.hpp"

namespace tevask::secrets {

inline constexpr std::string_view kService = "com.tevask.terminal";

// A key held in memory; its bytes are wiped when it is dropped or moved from.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : text_(text) {}
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe(); }

  [[nodiscard]] std::string_view view() const { return text_; }
  [[nodiscard]] const char* c_str() const { return text_.c_str(); }
  [[nodiscard]] bool empty() const { return text_.empty(); }

 private:
  void wipe() noexcept;
  std::string text_;
};

// Zeroes a buffer in a way the compiler cannot drop.
void wipe(std::string& buffer) noexcept;

// The entry name of a provider's key: "api-key-" and the provider id.
[[nodiscard]] std::string account_name(ai::Provider p);

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // None when there is no entry or it holds the empty text.
  [[nodiscard]] virtual Result<std::optional<Secret>> read(ai::Provider p) = 0;
  [[nodiscard]] virtual Result<void> save(ai::Provider p, std::string_view key) = 0;
  // A missing entry counts as removed.
  [[nodiscard]] virtual Result<void> remove(ai::Provider p) = 0;
  // Remembered for the whole run once known; a failed look-up answers no and is asked again.
  [[nodiscard]] virtual bool has(ai::Provider p) = 0;
};

// Where the entries live. Errors are the store's own English description, which the key
// store puts after its Spanish sentence.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  [[nodiscard]] virtual Result<std::optional<Secret>> lookup(const std::string& account) = 0;
  [[nodiscard]] virtual Result<void> store(const std::string& account, ai::Provider p,
                                           const Secret& key) = 0;
  // Removing an entry that does not exist is not an error.
  [[nodiscard]] virtual Result<void> clear(const std::string& account) = 0;
};

// The key store's rules over any backend: the texts, the length limit and the has-cache.
class CachedKeyStore final : public KeyStore {
 public:
  explicit CachedKeyStore(std::unique_ptr<SecretBackend> backend) : backend_(std::move(backend)) {}

  Result<std::optional<Secret>> read(ai::Provider p) override;
  Result<void> save(ai::Provider p, std::string_view key) override;
  Result<void> remove(ai::Provider p) override;
  bool has(ai::Provider p) override;

 private:
  void remember(ai::Provider p, bool present);

  std::unique_ptr<SecretBackend> backend_;
  std::mutex cache_lock_;
  std::map<ai::Provider, bool> has_cache_;
};

// The desktop's Secret Service: schema `service`, attribute "account". With no Secret Service
// answering, every operation fails; there is no fallback.
[[nodiscard]] std::unique_ptr<SecretBackend> make_secret_service_backend(std::string service);
// Entries kept in this process only, for tests.
[[nodiscard]] std::unique_ptr<SecretBackend> make_memory_backend();

// The key store of the application state; `in_memory` only for test runs of the headless host.
[[nodiscard]] std::shared_ptr<KeyStore> make_key_store(bool in_memory);

}  // namespace tevask::secrets
