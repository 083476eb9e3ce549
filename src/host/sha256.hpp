// SHA-256 of bytes fed in pieces, through the system's cryptography library.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tevask::host {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed; the object is spent afterwards.
  [[nodiscard]] Digest finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tevask::host
