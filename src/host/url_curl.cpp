/*
 * Answers parse_absolute_url through libcurl's URL parser, with the scheme put in lower case.
 */
#include <curl/curl.h>

#include <memory>

#include "base/text.hpp"
#include "host/url.hpp"

namespace tevask::host {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  // curl reports an absent part as an error, so an address without a host ends up with an empty
  // one.
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out = value;
  curl_free(value);
  return out;
}

}  // namespace

std::optional<UrlParts> parse_absolute_url(std::string_view text) {
  std::string owned(text);
  // c_str() would end at an embedded zero byte, and curl would judge only the text before it.
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  // No scheme guessing: an address without one is not absolute.
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return UrlParts{text::ascii_lower(part(url.get(), CURLUPART_SCHEME)),
                  part(url.get(), CURLUPART_HOST)};
}

}  // namespace tevask::host
