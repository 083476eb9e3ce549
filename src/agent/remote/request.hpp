// What the agent's remote tools share: the profile of their HTTP client, the rule that decides
// whether an address may be contacted, the one-time name resolution that the page reader pins,
// the refusal of redirects and the capped reading of a reply body.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"
#include "host/http.hpp"
#include "host/net.hpp"

namespace tevask::agent::remote {

inline constexpr std::string_view kUserAgent = "Tevask/0.1";
inline constexpr std::chrono::seconds kTotalLimit{20};
inline constexpr std::chrono::seconds kLookupLimit{6};
inline constexpr std::size_t kMaxReply = 2'000'000;

using host::IpAddress;

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 443;
};

// Whether the address lies outside every private, loopback, link-local, shared, multicast and
// unspecified range; an IPv6 address must be global unicast and must not carry a non-public IPv4
// address inside (6to4, Teredo). Test builds with TEVASK_TEST_LOOPBACK_PUBLIC=1 let loopback pass.
[[nodiscard]] bool is_public_address(const IpAddress& address);

// A host name's addresses in the resolver's order, or the resolver's error text.
using Resolver = std::function<Result<std::vector<IpAddress>>(const std::string& host)>;

// The first public answer for `host`, looked up on the blocking pool within 6 seconds ("Tiempo
// DNS agotado."); "La dirección no es pública." when no answer is public. A late answer after the
// limit is dropped.
[[nodiscard]] Result<SocketAddress> resolve_public_address(
    const std::string& host, const Resolver& resolver = {},
    std::chrono::milliseconds limit = kLookupLimit);

// The client of one remote call: its own user agent and 20 s limit, redirects off, the system's
// proxy settings. Test builds honour TEVASK_TEST_CA_FILE and TEVASK_TEST_RESOLVE.
[[nodiscard]] Result<std::shared_ptr<host::HttpClient>> remote_client();

// The page reader's client: no proxy at all, and every connection goes to `pinned` whatever
// the name says, while the certificate is still checked against the name of the address.
[[nodiscard]] Result<std::shared_ptr<host::HttpClient>> pinned_client(const SocketAddress& pinned);

// For a 300–399 status: "Redirección sin seguir. Destino: " and the `location` header, or
// "desconocido" when it is missing or holds a byte outside visible ASCII and tab. None otherwise.
[[nodiscard]] std::optional<std::string> redirect_refusal(const host::HttpHead& head);

// Reads a reply as it arrives. `head` is called once its status line and headers are in;
// `chunk` with each piece of the body; false from either means stop reading. `finish` gives the
// body text or the error text. With an expected JSON-RPC id and an event-stream reply, the first
// "data:" line whose object carries that id ends the reading at once, so a server that keeps the
// stream open still answers; each line is examined once, as soon as it is complete.
class ReplyReader {
 public:
  // `cap` is the most the body may hold; only measurements raise it.
  explicit ReplyReader(std::optional<std::int64_t> expected_id = std::nullopt,
                       bool refuse_redirects = false, std::size_t cap = kMaxReply);

  // A body longer than the cap is kept up to it (up to the last whole character) and reading
  // stops, where it is refused otherwise.
  void keep_beginning() { keep_beginning_ = true; }
  // The body was cut at the cap.
  [[nodiscard]] bool cut() const { return cut_; }

  bool head(const host::HttpHead& head);
  bool chunk(std::string_view data);
  // `transport` is the client's outcome: its error text wins unless the reader stopped itself.
  [[nodiscard]] Result<std::string> finish(const std::optional<host::HttpError>& transport);

 private:
  bool examine(std::string_view line);

  std::optional<std::int64_t> expected_id_;
  bool refuse_redirects_;
  std::size_t cap_;
  bool event_stream_ = false;
  std::string buffer_;
  std::size_t scanned_ = 0;   // where the first line not yet examined starts
  std::size_t searched_ = 0;  // how far `buffer_` was searched for a line feed
  std::optional<std::string> found_;
  std::optional<std::string> error_;
  bool keep_beginning_ = false;
  bool cut_ = false;
};

// Sends `request` through `client` and reads the reply with a ReplyReader: the body text or the
// error text. `refuse_redirects` refuses a 3xx before its body is read.
[[nodiscard]] Result<std::string> read_remote_reply(const host::HttpClient& client,
                                                    const host::HttpRequest& request,
                                                    std::optional<std::int64_t> expected_id,
                                                    bool refuse_redirects);

}  // namespace tevask::agent::remote
