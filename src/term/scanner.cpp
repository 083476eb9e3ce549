#include "term/scanner.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

constexpr char kEsc = '\x1b';

// Bytes of decoded text that stand for characters written as they are: all but C0 controls
// and DEL (bytes of multi-byte characters included).
bool is_plain(unsigned char c) {
  return c >= 0x20 && c != 0x7F;
}

// Whether any of eight bytes is below 0x20 or is DEL.
bool has_control(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  std::uint64_t below = (x - ones * 0x20) & ~x & highs;
  std::uint64_t del = x ^ (ones * 0x7F);
  std::uint64_t zero = (del - ones) & ~del & highs;
  return (below | zero) != 0;
}

bool is_escape_intermediate(char32_t c) {
  return c == U' ' || c == U'#' || c == U'(' || c == U')' || c == U'*' || c == U'+';
}

}  // namespace

// Called once the sink has seen the sequence: the views it was given die here.
void Scanner::reset() {
  state_ = State::Ground;
  sequence_.clear();
  params_.clear();
}

void Scanner::step(char32_t c, std::string_view bytes, ScanSink& sink) {
  switch (state_) {
    case State::Ground:
      break;
    case State::Escape:
      sequence_.append(bytes);
      params_.clear();
      if (is_escape_intermediate(c)) {
        state_ = State::EscapeIntermediate;
      } else if (c == U'[') {
        state_ = State::Csi;
      } else if (c == U']') {
        state_ = State::Osc;
      } else {
        sink.escape(sequence_);
        reset();
      }
      break;
    case State::EscapeIntermediate:
      sequence_.append(bytes);
      sink.escape(sequence_);
      reset();
      break;
    case State::Csi:
      sequence_.append(bytes);
      if (c >= 64 && c <= 126) {
        sink.csi(params_, static_cast<char>(c), sequence_);
        reset();
      } else if (params_.size() > kMaxSequenceParams) {
        sink.unparsed(sequence_);
        reset();
      } else {
        params_.append(bytes);
      }
      break;
    case State::Osc:
      sequence_.append(bytes);
      if (c == 0x07) {
        sink.osc(params_, sequence_);
        reset();
      } else if (c == 0x1B) {
        state_ = State::OscEscape;
      } else if (params_.size() > kMaxSequenceParams) {
        sink.unparsed(sequence_);
        reset();
      } else {
        params_.append(bytes);
      }
      break;
    case State::OscEscape:
      if (c == U'\\') {
        sequence_.append(bytes);
        sink.osc(params_, sequence_);
        reset();
      } else {
        // The ESC starts a new sequence; the OSC before it goes on unparsed.
        sequence_.pop_back();
        sink.unparsed(sequence_);
        reset();
        sequence_.assign(1, kEsc);
        state_ = State::Escape;
        step(c, bytes, sink);
      }
      break;
  }
}

void Scanner::scan(std::string_view text, ScanSink& sink) {
  // Runs of plain characters and of sequence parameters are taken whole; the rest goes one
  // character at a time through the state machine.
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    if (state_ == State::Ground) {
      std::size_t run = i;
      while (run + 8 <= n && !has_control(text.data() + run)) run += 8;
      while (run < n && is_plain(byte(run))) ++run;
      if (run > i) {
        sink.text(text.substr(i, run - i));
        i = run;
        continue;
      }
      char c = text[i++];  // a C0 control or DEL: one byte
      if (c == kEsc) {
        sequence_.assign(1, kEsc);
        state_ = State::Escape;
      } else {
        sink.control(c);
      }
      continue;
    }
    if (state_ == State::Csi || state_ == State::Osc) {
      // Parameter bytes, as many as the length limit still lets in.
      bool csi = state_ == State::Csi;
      std::size_t room =
          params_.size() <= kMaxSequenceParams ? kMaxSequenceParams + 1 - params_.size() : 0;
      std::size_t run = i;
      while (run < n && run - i < room) {
        auto b = byte(run);
        if (csi ? (b < 0x20 || b > 0x3F) : (b < 0x20 || b > 0x7E)) break;
        ++run;
      }
      if (run > i) {
        auto chunk = text.substr(i, run - i);
        sequence_.append(chunk);
        params_.append(chunk);
        i = run;
        continue;
      }
    }
    std::size_t start = i;
    char32_t c = utf8::next(text, i);
    step(c, text.substr(start, i - start), sink);
  }
}

}  // namespace tevask::term
