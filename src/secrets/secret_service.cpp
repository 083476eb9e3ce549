// The key store's entries in the desktop's Secret Service, through libsecret.
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "secrets/key_store.hpp"

namespace tevask::secrets {
namespace {

// The store's description of a failure, sorted the way the user can act on it: no secret
// service reachable at all, or a failure of the service itself.
std::string describe(GError* error) {
  std::string message = error->message != nullptr ? error->message : "unknown error";
  bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  g_error_free(error);
  return (unreachable ? "Couldn't access platform secure storage: "
                      : "Platform secure storage failure: ") +
         message;
}

class SecretServiceBackend final : public SecretBackend {
 public:
  explicit SecretServiceBackend(std::string service) : service_(std::move(service)) {
    schema_.name = service_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<Secret>> lookup(const std::string& account) override {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_nonpageable_sync(&schema_, nullptr, &error, "account",
                                                           account.c_str(), nullptr);
    if (error != nullptr) return fail(describe(error));
    if (found == nullptr) return std::optional<Secret>{};
    std::string_view text(found);
    std::optional<Secret> key;
    bool valid = utf8::is_valid(text);
    if (valid) key.emplace(text);
    secret_password_free(found);  // wipes the non-pageable copy
    if (!valid) return fail("Data is not UTF-8 encoded");
    return key;
  }

  Result<void> store(const std::string& account, ai::Provider p, const Secret& key) override {
    auto label = fmt::format("Tevask: clave de {}", ai::display_name(p));
    GError* error = nullptr;
    secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), key.c_str(),
                               nullptr, &error, "account", account.c_str(), nullptr);
    if (error != nullptr) return fail(describe(error));
    return {};
  }

  Result<void> clear(const std::string& account) override {
    GError* error = nullptr;
    secret_password_clear_sync(&schema_, nullptr, &error, "account", account.c_str(), nullptr);
    if (error != nullptr) return fail(describe(error));
    return {};
  }

 private:
  std::string service_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_service_backend(std::string service) {
  return std::make_unique<SecretServiceBackend>(std::move(service));
}

}  // namespace tevask::secrets
