/*
 * Walks two byte streams in step until they part, then cuts an excerpt of each side from the line
 * where that happens. Both sides are read through their own window, so one may deliver its bytes
 * in smaller pieces than the other. Bytes found equal are consumed and only the tail of the
 * current line is kept; at the first difference that tail, the rest of the window and the rest of
 * the stream are joined again and read as one.
 */
#include "actions/compare.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.hpp"

namespace tevask::actions {
namespace {

constexpr std::size_t kBuffer = 8 * 1024;
constexpr std::size_t kContext = 1024;

bool has_nul(std::string_view s) {
  return s.find('\0') != s.npos;
}

// An 8 KiB window over a stream. Each chunk is looked at for NUL bytes once, when it arrives.
class Buffered {
 public:
  explicit Buffered(ByteStream& stream) : stream_(stream) {}

  // Makes the window hold data unless the stream has ended; `fresh` tells a new chunk.
  Result<void> fill(bool& fresh) {
    fresh = false;
    // Refills only an emptied window, since a new chunk overwrites the buffer from its start; once
    // ended, the stream is not read again.
    if (pos_ < len_ || ended_) return {};
    auto got = stream_.read(buf_);
    if (!got) return fail(got.error());
    pos_ = 0;
    len_ = *got;
    ended_ = len_ == 0;
    fresh = !ended_;
    return {};
  }
  [[nodiscard]] std::string_view available() const { return {buf_.data() + pos_, len_ - pos_}; }
  void consume(std::size_t n) { pos_ += n; }
  ByteStream& stream() { return stream_; }

 private:
  ByteStream& stream_;
  std::array<char, kBuffer> buf_{};
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// The context and a marked carriage return, then what the window holds, then the stream.
class Chain final : public ByteStream {
 public:
  Chain(std::string head, Buffered& rest) : head_(std::move(head)), rest_(rest) {}
  Result<std::size_t> read(std::span<char> into) override {
    if (into.empty()) return 0;
    if (head_pos_ < head_.size())
      return take(std::string_view(head_).substr(head_pos_), into, head_pos_);
    auto window = rest_.available();
    if (!window.empty()) {
      std::size_t n = std::min(window.size(), into.size());
      std::memcpy(into.data(), window.data(), n);
      rest_.consume(n);
      return n;
    }
    // These bytes bypass the window and so its NUL check, which is why the finished excerpts are
    // searched for NUL again.
    return rest_.stream().read(into);
  }

 private:
  static std::size_t take(std::string_view from, std::span<char> into, std::size_t& pos) {
    std::size_t n = std::min(from.size(), into.size());
    std::memcpy(into.data(), from.data(), n);
    pos += n;
    return n;
  }
  std::string head_;
  std::size_t head_pos_ = 0;
  Buffered& rest_;
};

}  // namespace

Result<std::size_t> TextStream::read(std::span<char> into) {
  std::size_t n = std::min(rest_.size(), into.size());
  std::memcpy(into.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

// With "a\nb\nc", 2 lines and a cap of 10 this gives 4. With 5 lines it gives 10, past the end of
// the text, so callers must limit it to the size.
std::size_t cut_position(std::string_view bytes, std::size_t lines, std::size_t cap) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < bytes.size() && i < cap; ++i)
    if (bytes[i] == '\n' && ++seen == lines) return i + 1;
  return cap;
}

Result<std::string> read_up_to(ByteStream& stream, std::size_t count) {
  std::string out(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    auto got = stream.read(std::span<char>(out.data() + have, count - have));
    if (!got) return fail(got.error());
    if (*got == 0) break;
    have += *got;
  }
  out.resize(have);
  return out;
}

Result<std::string> read_excerpt(ByteStream& stream) {
  auto bytes = read_up_to(stream, kExcerptBytes + 1);
  if (!bytes) return bytes;
  // Without the min, resize would pad a short text with NUL bytes and the comparison would take it
  // for binary.
  bytes->resize(std::min(bytes->size(), cut_position(*bytes, kExcerptLines, kExcerptBytes)));
  return bytes;
}

Result<StreamComparison> compare_large_sides(ByteStream& old_side, ByteStream& new_side,
                                             bool normalize) {
  Buffered a(old_side), b(new_side);
  std::uint64_t line = 1;
  std::string context;
  // Tells which side had a carriage return consumed that turned out not to belong to a CR LF pair;
  // its excerpt gets it back.
  std::array<bool, 2> cr_mark{false, false};
  while (true) {
    bool fresh_a = false, fresh_b = false;
    if (auto r = a.fill(fresh_a); !r) return fail(r.error());
    if (auto r = b.fill(fresh_b); !r) return fail(r.error());
    auto ca = a.available(), cb = b.available();
    if ((fresh_a && has_nul(ca)) || (fresh_b && has_nul(cb))) return StreamBinary{};
    if (ca.empty() && cb.empty()) return StreamEqual{};

    std::size_t m = std::min(ca.size(), cb.size());
    auto split = std::mismatch(ca.begin(), ca.begin() + static_cast<std::ptrdiff_t>(m), cb.begin());
    auto n = static_cast<std::size_t>(split.first - ca.begin());
    auto prefix = ca.substr(0, n);
    // A shared prefix "b\nc\nde" adds 2 to the line and leaves "de" as the context; without a line
    // feed the context just grows, up to kContext bytes from its end.
    if (auto last = prefix.rfind('\n'); last != prefix.npos) {
      line += static_cast<std::uint64_t>(std::count(prefix.begin(), prefix.end(), '\n'));
      context.assign(prefix.substr(last + 1));
    } else {
      context.append(prefix);
    }
    if (context.size() > kContext) context.erase(0, context.size() - kContext);
    a.consume(n);
    b.consume(n);

    bool pair = normalize && n < ca.size() && n < cb.size() &&
                ((ca[n] == '\r' && cb[n] == '\n') || (ca[n] == '\n' && cb[n] == '\r'));
    if (pair) {
      std::size_t which = ca[n] == '\r' ? 0 : 1;
      Buffered& side = which == 0 ? a : b;
      side.consume(1);
      // The carriage return may have been the last byte of its window, so the next chunk is needed
      // to see whether a line feed follows.
      bool fresh = false;
      if (auto r = side.fill(fresh); !r) return fail(r.error());
      // A refilled chunk is looked at for NUL bytes before anything of it is compared.
      if (fresh && has_nul(side.available())) return StreamBinary{};
      // The line feeds now face each other and match in the next round, which also counts the
      // line.
      if (side.available().starts_with('\n')) continue;
      cr_mark[which] = true;
    } else if (m != 0 && n == m) {
      // One window ran out with no difference, so both go round to be refilled. When m is 0 one
      // side has ended while the other still has bytes, and that is a difference.
      continue;
    }

    std::string head_a = context + (cr_mark[0] ? "\r" : "");
    std::string head_b = context + (cr_mark[1] ? "\r" : "");
    Chain chain_a(std::move(head_a), a), chain_b(std::move(head_b), b);
    auto before = read_excerpt(chain_a);
    if (!before) return fail(before.error());
    auto after = read_excerpt(chain_b);
    if (!after) return fail(after.error());
    if (has_nul(*before) || has_nul(*after)) return StreamBinary{};
    // Decoded last, because the cuts count bytes and may split a UTF-8 sequence.
    return FirstDifference{line, utf8::make_valid(*before), utf8::make_valid(*after)};
  }
}

}  // namespace tevask::actions
