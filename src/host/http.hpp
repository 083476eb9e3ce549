// The HTTP client of the program: one shared pool of connections over TLS 1.2/1.3, connect and
// total time limits, redirects off unless asked for, a cap on response bodies past which the
// transfer stops, and loopback addresses never sent through a proxy. Calls block, so they run
// off the page's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tevask::host {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kMaxBody = std::size_t{32} << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers{};
  std::string body{};
  std::chrono::milliseconds timeout{0};  // 0: the client's total time limit
  // Past this many bytes the transfer stops and the call fails, so no reply can exhaust memory.
  std::size_t max_body = kMaxBody;
  // Off for every call that carries a key: a key must never reach the address a 3xx names.
  bool follow_redirects = false;
};

// What a reply says before its body: the final status line and its headers.
struct HttpHead {
  long status = 0;
  Headers headers{};  // names in lower case
};

struct HttpResponse {
  long status = 0;
  Headers headers{};  // names in lower case
  std::string body{};
};

// Connect: the connection could not be established (name, refusal, unreachable host).
enum class HttpFailure { Connect, Timeout, Tls, TooLarge, Other };

struct HttpError {
  HttpFailure kind;
  std::string message;  // the library's own description, which may name the address
};

class HttpClient {
 public:
  struct Config {
    std::chrono::milliseconds connect_timeout{12'000};
    std::chrono::milliseconds total_timeout{90'000};
    std::string user_agent;
    std::vector<std::string> resolve{};  // "host:port:address" pins
    std::string extra_ca_file{};         // trusted besides the system's authorities
    bool no_proxy = false;               // no proxy at all, whatever the environment sets
    // "address:port" ("[v6]:port" for IPv6): every connection goes there, whatever name the
    // address holds; TLS still checks the certificate against that name.
    std::string connect_to{};
  };

  // Fails when the library cannot be set up.
  [[nodiscard]] static Result<std::shared_ptr<HttpClient>> create(Config config);

  virtual ~HttpClient() = default;
  [[nodiscard]] virtual std::expected<HttpResponse, HttpError> send(
      const HttpRequest& request) const = 0;

  // The reply as it arrives: `on_head` once the final status line and its headers are in,
  // before any body byte; `on_chunk` with each piece of the body. Either returning false stops
  // the transfer, which is then no error: the head is returned. `request.max_body` is not
  // applied; the caller caps what it keeps.
  using OnHead = std::function<bool(const HttpHead&)>;
  using OnChunk = std::function<bool(std::string_view)>;
  [[nodiscard]] virtual std::expected<HttpHead, HttpError> stream(
      const HttpRequest& request, const OnHead& on_head, const OnChunk& on_chunk) const = 0;
};

// Adds the test seams TEVASK_TEST_RESOLVE ("host:port:address[,…]" pins) and
// TEVASK_TEST_CA_FILE (an extra trusted authority) from the environment. Test builds only.
void add_test_seams(HttpClient::Config& config);

// Whether the address names this machine's loopback interface (localhost, 127.0.0.0/8, ::1).
[[nodiscard]] bool is_loopback_url(std::string_view url);

// The first header of that name (compared without case), or empty.
[[nodiscard]] std::string header_value(const Headers& headers, std::string_view name);

}  // namespace tevask::host
