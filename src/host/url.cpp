/*
 * Answers parse_absolute_url through url::parse, keeping only the scheme and host.
 */
#include "host/url.hpp"

#include "base/url.hpp"

namespace tevask::host {

std::optional<UrlParts> parse_absolute_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  return UrlParts{parsed->scheme, parsed->host};
}

}  // namespace tevask::host
