// The key store's entries in the desktop's Secret Service.
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "host/secret_service.hpp"
#include "secrets/key_store.hpp"

namespace tevask::secrets {
namespace {

class SecretServiceBackend final : public SecretBackend {
 public:
  explicit SecretServiceBackend(std::string service) : service_(std::move(service)) {}

  Result<std::optional<Secret>> lookup(const std::string& account) override {
    std::optional<Secret> key;
    bool valid = true;
    auto found = service_.lookup(account, [&](std::string_view text) {
      valid = utf8::is_valid(text);
      if (valid) key.emplace(text);
    });
    if (!found) return fail(std::move(found.error()));
    if (!*found) return std::optional<Secret>{};
    if (!valid) return fail("Data is not UTF-8 encoded");
    return key;
  }

  Result<void> store(const std::string& account, ai::Provider p, const Secret& key) override {
    return service_.store(account, fmt::format("Tevask: clave de {}", ai::display_name(p)),
                          key.c_str());
  }

  Result<void> clear(const std::string& account) override { return service_.clear(account); }

 private:
  host::SecretService service_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_service_backend(std::string service) {
  return std::make_unique<SecretServiceBackend>(std::move(service));
}

}  // namespace tevask::secrets
