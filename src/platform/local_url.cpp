/*
 * Takes an address apart by hand, checks the pieces and joins them again, so what gets opened is
 * the rebuilt text and not the caller's input. The checks run in order: scheme, characters of the
 * rest, authority, port, host. The first one that fails ends the call without an address.
 */
#include "platform/local_url.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::platform {
namespace {

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// ":" and one or more ASCII digits worth at most 65535.
bool valid_port(std::string_view part) {
  if (part.size() < 2 || part[0] != ':') return false;
  unsigned long value = 0;
  for (char c : part.substr(1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checked after each digit, so the value stays below 655360 and a long run of digits cannot
    // overflow it: "65536" fails on its last digit, while "00080" passes.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> local_address(std::string_view url) {
  auto trimmed = text::trim(url);
  auto sep = trimmed.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  auto scheme = text::ascii_lower(trimmed.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;

  auto rest = trimmed.substr(sep + 3);
  auto points = utf8::code_points(rest);
  if (!points || std::ranges::any_of(
                     *points, [](char32_t c) { return text::is_white_space(c) || is_control(c); }))
    return std::nullopt;

  // "localhost:3000?x=1" splits into the authority "localhost:3000" and the remainder "?x=1". An
  // "@" is refused only in the authority; later ones are ordinary text.
  auto cut = rest.find_first_of("/?#");
  auto authority = rest.substr(0, cut);
  auto remainder = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host;
  std::string_view port;
  // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives "[::1]" and ":8080".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return std::nullopt;
  } else {
    auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon);
  }
  if (!port.empty() && !valid_port(port)) return std::nullopt;

  auto lowered = text::ascii_lower(host);
  // A server listening on every interface is reached through the loopback name.
  if (lowered == "0.0.0.0") lowered = "localhost";
  if (lowered != "localhost" && lowered != "127.0.0.1" && lowered != "[::1]") return std::nullopt;
  return scheme + "://" + lowered + std::string(port) + std::string(remainder);
}

}  // namespace tevask::platform
