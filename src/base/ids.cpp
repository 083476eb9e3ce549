#include "base/ids.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace tevask {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void hex(std::string& out, std::uint8_t b) {
  out += kHex[b >> 4];
  out += kHex[b & 0x0f];
}

}  // namespace

std::array<std::uint8_t, 16> uuid_v4_bytes() {
  std::array<std::uint8_t, 16> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    auto n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  return b;
}

std::string uuid_v4() {
  auto b = uuid_v4_bytes();
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    hex(out, b[i]);
  }
  return out;
}

std::string uuid_v4_simple() {
  std::string out;
  out.reserve(32);
  for (auto byte : uuid_v4_bytes()) hex(out, byte);
  return out;
}

std::string new_workspace_id() {
  return "ws-" + uuid_v4_simple();
}

}  // namespace tevask
