/*
 * Converts addresses between URL hosts, resolver answers and text, with the bytes in network order
 * throughout. from_host picks from_v4 or from_v6 by the parsed host kind, while resolve_host
 * copies the resolver's bytes as they are. Both therefore give the layout that text() hands to
 * inet_ntop, with v6 choosing the family.
 */
#include "host/net.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace tevask::host {

IpAddress IpAddress::from_v4(std::uint32_t value) {
  IpAddress ip;
  // The most significant byte goes first: 0x7F000001 becomes 127, 0, 0, 1, which text() prints as
  // 127.0.0.1.
  for (int i = 0; i < 4; ++i) ip.bytes[static_cast<std::size_t>(i)] = (value >> (24 - 8 * i)) & 255;
  return ip;
}

IpAddress IpAddress::from_v6(const std::array<std::uint16_t, 8>& pieces) {
  IpAddress ip;
  ip.v6 = true;
  for (std::size_t i = 0; i < 8; ++i) {
    ip.bytes[2 * i] = static_cast<std::uint8_t>(pieces[i] >> 8);
    ip.bytes[2 * i + 1] = static_cast<std::uint8_t>(pieces[i] & 255);
  }
  return ip;
}

std::optional<IpAddress> IpAddress::from_host(const url::Url& url) {
  if (url.host_kind == url::HostKind::Ipv4) return from_v4(url.ipv4);
  if (url.host_kind == url::HostKind::Ipv6) return from_v6(url.ipv6);
  return std::nullopt;
}

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), out, sizeof out);
  return out;
}

Result<std::vector<IpAddress>> resolve_host(const std::string& name) {
  std::string host = name;
  // getaddrinfo takes an IPv6 literal without brackets, so "[::1]" is looked up as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  int code = getaddrinfo(host.c_str(), "443", &hints, &answers);
  if (code != 0) return fail(gai_strerror(code));
  std::vector<IpAddress> out;
  for (addrinfo* a = answers; a != nullptr; a = a->ai_next) {
    IpAddress ip;
    if (a->ai_family == AF_INET) {
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    } else if (a->ai_family == AF_INET6) {
      ip.v6 = true;
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(ip);
  }
  freeaddrinfo(answers);
  return out;
}

}  // namespace tevask::host
