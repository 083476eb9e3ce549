// The tools panel's HTTP client: one GET, HEAD or POST to an http or https address, without
// following redirects, within 20 seconds, keeping at most 512 KiB of the reply. Nothing of the
// request or the reply is kept or logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask::reports {

inline constexpr std::size_t kMaxHeadersText = 16'384;
inline constexpr std::size_t kMaxBodyText = 1'000'000;
inline constexpr std::size_t kMaxReplyBody = 524'288;
inline constexpr std::chrono::milliseconds kHttpToolLimit{20'000};

struct HttpToolResult {
  std::uint16_t status = 0;
  std::string headers;
  std::string body;
  std::uint64_t duration = 0;  // milliseconds
  bool truncated = false;
};

void write(json::Writer& w, const HttpToolResult& r);

// Checks the input in a fixed order, first fault first, then sends. A failure of the exchange
// is the client library's own words, the address taken out.
[[nodiscard]] Result<HttpToolResult> http_request(const std::string& method, const std::string& url,
                                                  const std::string& headers,
                                                  const std::string& body,
                                                  std::chrono::milliseconds limit = kHttpToolLimit);

// Whether a header name is an HTTP token and a value holds no control character but tab: what
// may be sent without changing what the request says.
[[nodiscard]] bool valid_header_name(std::string_view name);
[[nodiscard]] bool valid_header_value(std::string_view value);

}  // namespace tevask::reports
