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

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = fold(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of one character of the key spelt at `at`: itself in either letter case, or a JSON
// escape of it ("\u0041", also with its backslash escaped again as in a body quoted twice).
std::size_t char_at(std::string_view text, std::size_t at, char wanted) {
  if (at >= text.size()) return 0;
  if (fold(text[at]) == fold(wanted)) return 1;
  std::size_t slashes = 0;
  while (at + slashes < text.size() && text[at + slashes] == '\\' && slashes < 2) ++slashes;
  const std::size_t u = at + slashes;
  if (slashes == 0 || u + 5 > text.size() || text[u] != 'u') return 0;
  int value = 0;
  for (std::size_t k = 1; k <= 4; ++k) {
    const int digit = hex_value(text[u + k]);
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  return value < 0x80 && fold(static_cast<char>(value)) == fold(wanted) ? slashes + 5 : 0;
}

// The length of the key spelt at `at` in any of the forms a reply may carry it in: as is, in
// another letter case, with JSON escapes, or as UTF-16 read as UTF-8 (a NUL beside each
// character); 0 when it is not there.
std::size_t key_at(std::string_view text, std::size_t at, std::string_view key) {
  std::size_t i = at;
  for (char wanted : key) {
    if (i < text.size() && text[i] == '\0') ++i;
    const std::size_t n = char_at(text, i, wanted);
    if (n == 0) return 0;
    i += n;
  }
  if (i < text.size() && text[i] == '\0') ++i;  // the NUL after the last character
  return i - at;
}

std::string replace_key(std::string_view text, std::string_view key) {
  std::string out;
  out.reserve(text.size());
  const char first = fold(key.front());
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = fold(text[i]);
    if (c != first && c != '\\' && c != '\0') continue;
    const std::size_t n = key_at(text, i, key);
    if (n == 0) continue;
    out.append(text.substr(from, i - from));
    out.append(kRedacted);
    from = i + n;
    i = from - 1;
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
