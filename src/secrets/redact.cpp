#include "secrets/redact.hpp"

#include <array>

#include "base/text.hpp"

namespace tevask::secrets {
namespace {

// Tried in this order; the first that matches at a word start decides the tail's start, so a
// short Anthropic-looking word is not tried again as a generic one.
constexpr std::array<std::string_view, 8> kVendorPrefixes = {
    "sk-ant-",      // Anthropic
    "sk-proj-",     // OpenAI project key
    "sk-",          // the generic secret key of OpenAI and others
    "xai-",         // xAI
    "AIza",         // Google
    "ghp_",         // GitHub classic token
    "github_pat_",  // GitHub fine-grained token
    "AKIA",         // AWS access key id
};

constexpr std::size_t kMinTail = 6;

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '*';
}

std::string replace_key(std::string_view text, std::string_view key) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
    out.append(text.substr(from, at - from));
    out.append(kRedacted);
    from = at + key.size();
  }
  out.append(text.substr(from));
  return out;
}

// The length of the vendor key that starts `rest`, or 0.
std::size_t vendor_key_at(std::string_view rest) {
  for (auto prefix : kVendorPrefixes) {
    if (!rest.starts_with(prefix)) continue;
    std::size_t end = prefix.size();
    while (end < rest.size() && is_token_char(rest[end])) ++end;
    return end - prefix.size() >= kMinTail ? end : 0;
  }
  return 0;
}

}  // namespace

std::string redact_secrets(std::string_view text, std::optional<std::string_view> key) {
  std::string keyed;
  if (key) {
    auto trimmed = text::trim(*key);
    if (trimmed.size() >= 6) {
      keyed = replace_key(text, trimmed);
      text = keyed;
    }
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool word_start = i == 0 || !is_token_char(text[i - 1]);
    if (std::size_t run = word_start ? vendor_key_at(text.substr(i)) : 0; run > 0) {
      out.append(kRedacted);
      i += run;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace tevask::secrets
