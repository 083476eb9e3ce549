// The embedded page: every file of the page's build, Brotli-compressed, keyed by request path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::assets {

struct Entry {
  std::string_view path;               // "/index.html", "/assets/index-….js"
  std::span<const std::uint8_t> data;  // Brotli stream
  std::size_t raw_size;
};

// One keyed hash and one comparison; null for a path outside the table.
[[nodiscard]] const Entry* find(std::string_view path);
[[nodiscard]] std::span<const Entry> all();

// The file's bytes, decoded whole.
[[nodiscard]] Result<std::string> decode(const Entry& entry);

// Media type by the path's extension.
[[nodiscard]] std::string_view content_type(std::string_view path);

// The hash the generated table was built with: a keyed 64-bit hash of the path.
[[nodiscard]] constexpr std::uint64_t hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = seed ^ 0x9e3779b97f4a7c15ULL;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
    h ^= h >> 29;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The generated table's layout, shared by the generator and the lookup.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

[[nodiscard]] constexpr std::size_t slot_of(std::uint64_t h, Displacement d, std::size_t n) {
  auto f1 = static_cast<std::uint32_t>(h >> 21) & 0x1fffff;
  auto f2 = static_cast<std::uint32_t>(h >> 42) & 0x1fffff;
  return (std::uint64_t{d.d2} + std::uint64_t{f1} * d.d1 + f2) % n;
}

[[nodiscard]] constexpr std::size_t bucket_of(std::uint64_t h, std::size_t buckets) {
  return (h & 0x1fffff) % buckets;
}

}  // namespace tevask::assets
