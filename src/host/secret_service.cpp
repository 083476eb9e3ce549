/*
 * Keeps secrets in the desktop's secret store through libsecret, with items found by their account
 * under one schema. The constructor fills in the schema once, and lookup, store and clear pass it
 * on. These calls block until the service answers, and a set GError, turned into text by describe,
 * is what marks a failure.
 */
#include "host/secret_service.hpp"

#include <libsecret/secret.h>

namespace tevask::host {
namespace {

std::string describe(GError* error) {
  std::string message = error->message != nullptr ? error->message : "unknown error";
  bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  // Frees the caller's error, which must not be used again; the message was copied and the domain
  // compared before this.
  g_error_free(error);
  return (unreachable ? "Couldn't access platform secure storage: "
                      : "Platform secure storage failure: ") +
         message;
}

}  // namespace

struct SecretService::Impl {
  std::string name;  // the schema points at it
  SecretSchema schema{};
};

SecretService::SecretService(std::string schema) : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(schema);
  impl_->schema.name = impl_->name.c_str();
  impl_->schema.flags = SECRET_SCHEMA_NONE;
  impl_->schema.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  impl_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretService::~SecretService() = default;

Result<bool> SecretService::lookup(const std::string& account,
                                   const std::function<void(std::string_view)>& take) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_nonpageable_sync(&impl_->schema, nullptr, &error, "account",
                                                         account.c_str(), nullptr);
  if (error != nullptr) return fail(describe(error));
  // No error and no result means there is no such item, which is an answer and not a failure.
  if (found == nullptr) return false;
  // The view is good only during this call, since the secret is wiped right after it; take must
  // copy what it wants to keep.
  take(std::string_view(found));
  secret_password_free(found);  // wipes the non-pageable copy
  return true;
}

Result<void> SecretService::store(const std::string& account, const std::string& label,
                                  const char* secret) {
  GError* error = nullptr;
  secret_password_store_sync(&impl_->schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret,
                             nullptr, &error, "account", account.c_str(), nullptr);
  if (error != nullptr) return fail(describe(error));
  return {};
}

Result<void> SecretService::clear(const std::string& account) {
  GError* error = nullptr;
  secret_password_clear_sync(&impl_->schema, nullptr, &error, "account", account.c_str(), nullptr);
  // Clearing an account that has no item sets no error, so it counts as success.
  if (error != nullptr) return fail(describe(error));
  return {};
}

}  // namespace tevask::host
