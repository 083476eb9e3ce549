// The AI client of the application state: the shared HTTP client, the providers' base
// addresses, and the two values the user changes while the program runs (the local server's
// address and each provider's effort), each behind its own read-write lock.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "ai/provider.hpp"
#include "host/http.hpp"

namespace tevask::ai {

inline constexpr std::string_view kDefaultLocalUrl = "http://localhost:11434";

struct BaseUrls {
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string anthropic = "https://api.anthropic.com";
  std::string openai = "https://api.openai.com";
  std::string xai = "https://api.x.ai";
  // Origin of the hosted free-model endpoint, a service outside this system: a build setting,
  // empty when the build has none; then the free model is offered nowhere.
  std::string free;
};

class AiClient {
 public:
  AiClient(std::shared_ptr<host::HttpClient> http, BaseUrls bases)
      : http_(std::move(http)), bases_(std::move(bases)) {}

  [[nodiscard]] const host::HttpClient& http() const { return *http_; }
  [[nodiscard]] const BaseUrls& bases() const { return bases_; }

  // Stored trimmed, checked by nobody here: the command that sets it checks the address.
  void set_local_url(std::string_view url);
  // The address as stored.
  [[nodiscard]] std::string local_base() const;
  // The address for requests: trimmed, trailing "/" removed, then one trailing "/v1" removed.
  [[nodiscard]] std::string local_url() const;

  void set_effort(Provider p, Effort e);
  // "low" for a provider that never had a level.
  [[nodiscard]] Effort effort(Provider p) const;

 private:
  std::shared_ptr<host::HttpClient> http_;
  BaseUrls bases_;
  mutable std::shared_mutex local_lock_;
  std::string local_base_{kDefaultLocalUrl};
  mutable std::shared_mutex effort_lock_;
  std::map<Provider, Effort> efforts_;
};

}  // namespace tevask::ai
