#include "agent/remote/url.hpp"

#include <gtest/gtest.h>

namespace tevask::agent::remote {
namespace {

constexpr const char* kInvalid = "Dirección inválida.";
constexpr const char* kRefused = "Usa HTTPS o HTTP local sin claves ni parámetros.";

TEST(RemoteUrl, AcceptsHttpsAnywhereAndHttpOnlyToThisMachine) {
  struct Case {
    const char* input;
    const char* normal;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"http://localhost:8080/mcp", "http://localhost:8080/mcp", nullptr},
      {"http://127.0.0.1/x", "http://127.0.0.1/x", nullptr},
      {"http://[::1]:3000/", "http://[::1]:3000/", nullptr},
      // Compared after normalising: scheme and host case, IPv4 number forms, IPv6 zeros.
      {"HTTP://LOCALHOST/mcp", "http://localhost/mcp", nullptr},
      {"http://127.1/", "http://127.0.0.1/", nullptr},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/", nullptr},
      {"http://[0:0::0:1]/", "http://[::1]/", nullptr},
      {"https://example.com:8443/a/b", "https://example.com:8443/a/b", nullptr},
      {"https://example.com:443/", "https://example.com/", nullptr},
      // Plain HTTP elsewhere, also to names that merely start like a local one.
      {"http://192.168.1.5/", nullptr, kRefused},
      {"http://printer/", nullptr, kRefused},
      {"http://127.0.0.1.example/", nullptr, kRefused},
      {"http://localhost./", nullptr, kRefused},
      {"http://127.0.0.2/", nullptr, kRefused},
      {"http://[::ffff:127.0.0.1]/", nullptr, kRefused},
      // Credentials, a query or a fragment, even empty ones.
      {"https://example.com/?x=1", nullptr, kRefused},
      {"https://example.com/#top", nullptr, kRefused},
      {"https://example.com/?", nullptr, kRefused},
      {"https://example.com/#", nullptr, kRefused},
      {"https://user@example.com/", nullptr, kRefused},
      {"https://:secret@example.com/", nullptr, kRefused},
      {"http://user:pw@localhost/", nullptr, kRefused},
      {"ftp://example.com/", nullptr, kRefused},
      {"mailto:a@example.com", nullptr, kRefused},
      {"file:///etc/passwd", nullptr, kRefused},
      {"not a url", nullptr, kInvalid},
      {"", nullptr, kInvalid},
      {"https://exa mple.com/", nullptr, kInvalid},
      {"http://[::1/", nullptr, kInvalid},
  };
  for (const auto& c : cases) {
    auto got = validate_remote_url(c.input);
    if (c.normal != nullptr) {
      ASSERT_TRUE(got) << c.input << ": " << got.error();
      EXPECT_EQ(got->href(), c.normal) << c.input;
    } else {
      ASSERT_FALSE(got) << c.input << " accepted as " << got->href();
      EXPECT_EQ(got.error(), c.error) << c.input;
    }
  }
}

}  // namespace
}  // namespace tevask::agent::remote
