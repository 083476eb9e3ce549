// The desktop's Secret Service through libsecret: the entries of one schema, each found by its
// "account" attribute. Every call waits for the service, so callers run them off the page's
// thread. An error is the service's own English description, led by what the user can act on:
// no service reachable at all, or a failure of the service itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::host {

class SecretService {
 public:
  explicit SecretService(std::string schema);
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  // Hands the entry's text to `take` while the service's own copy, kept out of swap, is alive;
  // that copy is wiped afterwards. False when there is no entry.
  [[nodiscard]] Result<bool> lookup(const std::string& account,
                                    const std::function<void(std::string_view)>& take);
  [[nodiscard]] Result<void> store(const std::string& account, const std::string& label,
                                   const char* secret);
  // Removing an entry that does not exist is not an error.
  [[nodiscard]] Result<void> clear(const std::string& account);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tevask::host
