#include "secrets/key_store.hpp"

#include <openssl/crypto.h>

#include <fmt/format.h>

#include "base/runtime.hpp"
#include "base/utf8.hpp"

namespace tevask::secrets {
namespace {

// The limit of the credential store this was first built for, kept so keys behave alike.
constexpr std::size_t kMaxKeyUtf16Bytes = 2560;

std::size_t utf16_bytes(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = utf8::next(s, i);
    units += c >= 0x10000 && c != utf8::kInvalidByte ? 2 : 1;  // a surrogate pair past U+FFFF
  }
  return units * 2;
}

class MemoryBackend final : public SecretBackend {
 public:
  Result<std::optional<Secret>> lookup(const std::string& account) override {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(account);
    if (it == entries_.end()) return std::optional<Secret>{};
    return std::optional<Secret>{Secret(it->second.view())};
  }
  Result<void> store(const std::string& account, ai::Provider, const Secret& key) override {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(account, Secret(key.view()));
    return {};
  }
  Result<void> clear(const std::string& account) override {
    std::lock_guard lock(mutex_);
    entries_.erase(account);
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Secret> entries_;
};

}  // namespace

void wipe(std::string& buffer) noexcept {
  // The whole capacity: a shorter text may have left bytes of an earlier one behind it.
  if (buffer.capacity() > 0) OPENSSL_cleanse(buffer.data(), buffer.capacity());
  buffer.clear();
}

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {
  other.wipe();
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

void Secret::wipe() noexcept {
  secrets::wipe(text_);
}

std::string account_name(ai::Provider p) {
  return fmt::format("api-key-{}", ai::provider_id(p));
}

Result<std::optional<Secret>> CachedKeyStore::read(ai::Provider p) {
  auto found = runtime::blocking([&] { return backend_->lookup(account_name(p)); });
  if (!found) return fail("No se pudo leer la clave del almacén seguro: " + found.error());
  if (*found && (*found)->empty()) return std::optional<Secret>{};
  return found;
}

Result<void> CachedKeyStore::save(ai::Provider p, std::string_view key) {
  if (utf16_bytes(key) > kMaxKeyUtf16Bytes)
    return fail(fmt::format(
        "No se pudo guardar la clave en el almacén seguro: Attribute 'password encoded as "
        "UTF-16' is longer than platform limit of {} chars",
        kMaxKeyUtf16Bytes));
  Secret copy(key);
  auto stored = runtime::blocking([&] { return backend_->store(account_name(p), p, copy); });
  if (!stored) return fail("No se pudo guardar la clave en el almacén seguro: " + stored.error());
  remember(p, true);
  return {};
}

Result<void> CachedKeyStore::remove(ai::Provider p) {
  auto cleared = runtime::blocking([&] { return backend_->clear(account_name(p)); });
  if (!cleared) return fail("No se pudo eliminar la clave: " + cleared.error());
  remember(p, false);
  return {};
}

bool CachedKeyStore::has(ai::Provider p) {
  {
    std::lock_guard lock(cache_lock_);
    if (auto it = has_cache_.find(p); it != has_cache_.end()) return it->second;
  }
  auto found = read(p);
  if (!found) return false;  // asked again next time
  bool present = found->has_value();
  remember(p, present);
  return present;
}

void CachedKeyStore::remember(ai::Provider p, bool present) {
  std::lock_guard lock(cache_lock_);
  has_cache_.insert_or_assign(p, present);
}

std::unique_ptr<SecretBackend> make_memory_backend() {
  return std::make_unique<MemoryBackend>();
}

std::shared_ptr<KeyStore> make_key_store(bool in_memory) {
  return std::make_shared<CachedKeyStore>(
      in_memory ? make_memory_backend() : make_secret_service_backend(std::string(kService)));
}

}  // namespace tevask::secrets
