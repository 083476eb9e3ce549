#include "ai/client.hpp"

#include <mutex>

#include "base/text.hpp"

namespace tevask::ai {

void AiClient::set_local_url(std::string_view url) {
  std::string trimmed(text::trim(url));
  std::unique_lock lock(local_lock_);
  local_base_ = std::move(trimmed);
}

std::string AiClient::local_base() const {
  std::shared_lock lock(local_lock_);
  return local_base_;
}

std::string AiClient::local_url() const {
  std::string url(text::trim(local_base()));
  while (url.ends_with('/')) url.pop_back();
  if (url.ends_with("/v1")) url.resize(url.size() - 3);
  return url;
}

void AiClient::set_effort(Provider p, Effort e) {
  std::unique_lock lock(effort_lock_);
  efforts_[p] = e;
}

Effort AiClient::effort(Provider p) const {
  std::shared_lock lock(effort_lock_);
  auto it = efforts_.find(p);
  return it == efforts_.end() ? Effort::Low : it->second;
}

}  // namespace tevask::ai
