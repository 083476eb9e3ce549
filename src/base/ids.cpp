/*
 * Draws 16 bytes from one replaceable random source, marks them as a version 4 UUID and writes
 * them as lower-case hex, with a failed draw passed up as an error through each written form.
 */
#include "base/ids.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace tevask {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void hex(std::string& out, std::uint8_t b) {
  out += kHex[b >> 4];
  out += kHex[b & 0x0f];
}

bool system_random(std::span<std::uint8_t> out) {
  // OpenSSL draws from the kernel's generator and reseeds after a fork.
  for (std::size_t got = 0; got < out.size();) {
    // RAND_bytes takes an int length, so a larger span is filled in chunks.
    auto n = std::min<std::size_t>(out.size() - got, INT_MAX);
    if (RAND_bytes(out.data() + got, static_cast<int>(n)) != 1) return false;
    got += n;
  }
  return true;
}

std::atomic<RandomSource> g_source{system_random};

}  // namespace

RandomSource set_random_source(RandomSource source) {
  // Null puts the system source back, so the stored pointer is never null when called.
  return g_source.exchange(source != nullptr ? source : system_random);
}

Result<std::array<std::uint8_t, 16>> uuid_v4_bytes() {
  std::array<std::uint8_t, 16> b{};
  if (!g_source.load()(b))
    return fail("El sistema no dio números aleatorios para crear un identificador.");
  // The high nibble becomes 4: 0xFF turns into 0x4F.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  // The top two bits become 10: 0xFF turns into 0xBF.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  return b;
}

Result<std::string> uuid_v4() {
  auto b = uuid_v4_bytes();
  if (!b) return fail(std::move(b.error()));
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b->size(); ++i) {
    // Splits the digits into groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    hex(out, (*b)[i]);
  }
  return out;
}

Result<std::string> uuid_v4_simple() {
  auto b = uuid_v4_bytes();
  if (!b) return fail(std::move(b.error()));
  std::string out;
  out.reserve(32);
  for (auto byte : *b) hex(out, byte);
  return out;
}

Result<std::string> new_workspace_id() {
  auto simple = uuid_v4_simple();
  if (!simple) return fail(std::move(simple.error()));
  return "ws-" + *simple;
}

}  // namespace tevask
