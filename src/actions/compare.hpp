// Byte-by-byte comparison of two large streams up to their first difference, with a bounded
// excerpt of each side from the line where they part. Knows nothing of where the bytes come
// from; memory stays bounded whatever the streams' sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace tevask::actions {

// A source of bytes read in order: each read gives at least one byte, or 0 at the end.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  [[nodiscard]] virtual Result<std::size_t> read(std::span<char> into) = 0;
};

// A stream over a text held elsewhere, which must outlive it.
class TextStream final : public ByteStream {
 public:
  explicit TextStream(std::string_view text) : rest_(text) {}
  [[nodiscard]] Result<std::size_t> read(std::span<char> into) override;

 private:
  std::string_view rest_;
};

struct StreamBinary {
  bool operator==(const StreamBinary&) const = default;
};
struct StreamEqual {
  bool operator==(const StreamEqual&) const = default;
};
struct FirstDifference {
  std::uint64_t line = 1;  // 1-based
  std::string before;      // the old side from that line on, bounded, U+FFFD for invalid bytes
  std::string after;
  bool operator==(const FirstDifference&) const = default;
};
using StreamComparison = std::variant<StreamBinary, StreamEqual, FirstDifference>;

inline constexpr std::size_t kExcerptLines = 600;
inline constexpr std::size_t kExcerptBytes = 102'400;

// `normalize`: a CR LF pair on one side equals a lone LF on the other. A failed read ends the
// comparison with its error.
[[nodiscard]] Result<StreamComparison> compare_large_sides(ByteStream& old_side,
                                                           ByteStream& new_side, bool normalize);

// The beginning of a stream: at most kExcerptBytes + 1 bytes read, kept up to just after the
// 600th line feed or kExcerptBytes, whichever comes first. Not decoded.
[[nodiscard]] Result<std::string> read_excerpt(ByteStream& stream);

// Reads up to `count` bytes, fewer only when the stream ends.
[[nodiscard]] Result<std::string> read_up_to(ByteStream& stream, std::size_t count);

// Where a shown text is cut: just after the `lines`-th line feed, or at `cap` when that comes
// first or there are fewer line feeds.
[[nodiscard]] std::size_t cut_position(std::string_view bytes, std::size_t lines, std::size_t cap);

}  // namespace tevask::actions
