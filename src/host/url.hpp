// The parts of an absolute URL that callers check before they accept an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::host {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // empty when the address names none
};

// None when the text is not an absolute URL (no scheme, or a form the parser refuses).
[[nodiscard]] std::optional<UrlParts> parse_absolute_url(std::string_view text);

}  // namespace tevask::host
