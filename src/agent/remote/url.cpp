#include "agent/remote/url.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "base/text.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::string_view kInvalid = "Dirección inválida.";
constexpr std::string_view kRefused = "Usa HTTPS o HTTP local sin claves ni parámetros.";

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out = value;
  curl_free(value);
  return out;
}

}  // namespace

Result<std::string> validate_remote_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return fail(std::string(kInvalid));
  std::string owned(text);
  if (owned.find('\0') != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail(std::string(kInvalid));
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return fail(std::string(kInvalid));

  *scheme = text::ascii_lower(*scheme);
  *host = text::ascii_lower(*host);
  bool local = *host == "localhost" || *host == "127.0.0.1" || *host == "[::1]";
  bool allowed = *scheme == "https" || (*scheme == "http" && local);
  // An empty "?" or "#" still counts: the address must not carry them at all.
  bool extras = owned.find_first_of("?#") != std::string::npos || part(url.get(), CURLUPART_USER) ||
                part(url.get(), CURLUPART_PASSWORD) || part(url.get(), CURLUPART_ZONEID);
  if (!allowed || extras) return fail(std::string(kRefused));
  auto normal = part(url.get(), CURLUPART_URL);
  if (!normal) return fail(std::string(kInvalid));
  return *normal;
}

}  // namespace tevask::agent::remote
