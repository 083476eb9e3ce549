// Web addresses parsed as the WHATWG URL Standard parses them, so that what a rule checks is what
// the HTTP client will contact: schemes and hosts lower-cased, IPv4 numbers in every written
// form ("127.1", "0x7f.1") normalised to dotted decimal, IPv6 compressed and bracketed, default
// ports dropped, "\" read as "/" in the special schemes, international names through IDNA.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevask::url {

enum class HostKind {
  None,    // no host at all ("mailto:x")
  Empty,   // an empty host, allowed outside the special schemes ("x://")
  Domain,  // an ASCII domain after IDNA
  Ipv4,
  Ipv6,
  Opaque,  // the percent-encoded host of a non-special scheme
};

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  HostKind host_kind = HostKind::None;
  std::string host;                     // serialised: "example.com", "10.0.0.1", "[::1]"
  std::optional<std::uint16_t> port;    // none when absent or the scheme's default
  std::vector<std::string> path;        // segments, percent-encoded
  std::optional<std::string> opaque;    // the whole path of "mailto:x", instead of segments
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  // The numbers behind an IP host, for address rules; meaningful only for that kind.
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};

  [[nodiscard]] bool special() const;
  [[nodiscard]] std::string href() const;       // the whole serialised address
  [[nodiscard]] std::string pathname() const;   // "/a/b", or the opaque path
  [[nodiscard]] std::string search() const;     // "?q" or empty when the query is absent or empty
  [[nodiscard]] std::string hash() const;       // "#f" or empty likewise
  [[nodiscard]] std::string host_port() const;  // "host" or "host:port"
  [[nodiscard]] bool has_credentials() const { return !username.empty() || !password.empty(); }
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21);
// none for "file" and every other scheme.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

// An absolute address, or one relative to `base`; none when the standard calls it a failure.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

struct Host {
  HostKind kind = HostKind::None;
  std::string text;  // serialised as in `Url::host`
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};
};

// The host parser alone, as a special scheme reads a host (percent-decoding, IDNA, the IPv4 and
// IPv6 forms); none on failure.
[[nodiscard]] std::optional<Host> parse_host(std::string_view input, bool special = true);

// application/x-www-form-urlencoded, as URLSearchParams reads and writes it: "+" is a space,
// percent escapes are decoded, invalid UTF-8 becomes U+FFFD.
using FormPairs = std::vector<std::pair<std::string, std::string>>;
[[nodiscard]] FormPairs parse_form(std::string_view query);
[[nodiscard]] std::string serialize_form(const FormPairs& pairs);

}  // namespace tevask::url
