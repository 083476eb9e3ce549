// Internet addresses and the system's name resolution.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"

namespace tevask::host {

// One IPv4 or IPv6 address; an IPv4 one uses the first four bytes.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  [[nodiscard]] static IpAddress from_v4(std::uint32_t value);
  [[nodiscard]] static IpAddress from_v6(const std::array<std::uint16_t, 8>& pieces);
  // From an IP host of a parsed URL; none for any other host kind.
  [[nodiscard]] static std::optional<IpAddress> from_host(const url::Url& url);
  // Dotted decimal, or the compressed IPv6 form without brackets.
  [[nodiscard]] std::string text() const;
};

// A host name's addresses in the resolver's order (getaddrinfo for port 443), or the resolver's
// error text. Blocks for as long as the system's lookup takes.
[[nodiscard]] Result<std::vector<IpAddress>> resolve_host(const std::string& name);

}  // namespace tevask::host
