/*
 * Cuts text down to its last bytes and checks text before it is typed. The scrollback adds at the
 * back of its buffer and drops old text by moving an offset forward, so its view is the buffer
 * from that offset on. The dropped bytes are given back later, by an append or by `settle`.
 */
#include "term/text.hpp"

#include "base/utf8.hpp"

namespace tevask::term {

std::size_t tail_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return 0;
  std::size_t cut = text.size() - max;
  cut = utf8::boundary_at_or_after(text, cut);
  // With `max` 5, "ab\ncd\nef" is first cut at 3, then moved past the line feed at 5, which keeps
  // "ef".
  if (auto lf = text.find('\n', cut); lf != text.npos) cut = lf + 1;
  return cut;
}

void settle_buffer(std::string& buf, std::size_t& start) {
  constexpr std::size_t kSlack = 65'536;
  const std::size_t kept = buf.size() - start;
  if (buf.capacity() - kept < kSlack) return;
  // The copy is complete before the assignment, so the view it reads from stays valid; an erase
  // would keep the old capacity.
  buf = std::string(std::string_view(buf).substr(start));
  start = 0;
}

bool keep_tail(std::string& text, std::size_t max) {
  if (text.size() <= max) return false;
  text.erase(0, tail_cut(text, max));
  return true;
}

Scrollback::Scrollback(std::size_t max, std::string initial)
    : max_(max), buf_(std::move(initial)) {}

void Scrollback::append(std::string_view text) {
  buf_.append(text);
  // The cut is measured from `start_`, not from the front of the buffer, hence the addition.
  start_ += tail_cut(std::string_view(buf_).substr(start_), max_);
  // Moving the kept part down only once the dropped part outgrows it keeps appends linear.
  if (start_ > max_) {
    buf_.erase(0, start_);
    start_ = 0;
  }
}

void Scrollback::settle() {
  settle_buffer(buf_, start_);
}

std::string_view Scrollback::view() const {
  return std::string_view(buf_).substr(start_);
}

Result<void> check_typed_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = utf8::decode(text, i);
    // Stopping early leaves `i` short of the end, which is what the test after the loop refuses.
    // Empty text passes.
    if (d.kind != utf8::Sequence::Kind::Valid) break;
    char32_t c = d.scalar;
    bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
    bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control || bidi) break;
    i += d.length;
  }
  if (i == text.size()) return {};
  return fail(
      "El texto tiene caracteres de control o de cambio de dirección: no se escribe en la "
      "terminal.");
}

}  // namespace tevask::term
