// The HTTP client of the program: one shared pool of connections over TLS 1.2/1.3, connect and
// total time limits, redirects off unless asked for, a cap on response bodies. Calls block, so
// they run on the blocking pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tevask::host {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers{};
  std::string body{};
  std::chrono::milliseconds timeout{0};  // 0: the client's total time limit
  std::size_t max_body = 16u << 20;
  bool follow_redirects = false;
};

struct HttpResponse {
  long status = 0;
  Headers headers{};  // names in lower case
  std::string body{};
  bool truncated = false;  // the body went past `max_body`; the rest was dropped
};

enum class HttpFailure { Connect, Timeout, Tls, Other };

struct HttpError {
  HttpFailure kind;
  std::string message;  // the library's own description
};

class HttpClient {
 public:
  struct Config {
    std::chrono::milliseconds connect_timeout{12'000};
    std::chrono::milliseconds total_timeout{90'000};
    std::string user_agent;
    std::vector<std::string> resolve{};  // "host:port:address" pins
    std::string extra_ca_file{};         // trusted besides the system's authorities
  };

  // Fails when the library cannot be set up.
  [[nodiscard]] static Result<std::shared_ptr<HttpClient>> create(Config config);

  virtual ~HttpClient() = default;
  [[nodiscard]] virtual std::expected<HttpResponse, HttpError> send(
      const HttpRequest& request) const = 0;
};

// The first header of that name (compared without case), or empty.
[[nodiscard]] std::string header_value(const Headers& headers, std::string_view name);

}  // namespace tevask::host
