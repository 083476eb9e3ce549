#include "outputs/search.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "activities/store.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "platform/folders.hpp"

namespace tevask::outputs {
namespace {

constexpr std::size_t kReadBytes = 256 * 1024;
constexpr std::size_t kSearchThreads = 8;

// The only characters outside ASCII whose lower case holds ASCII: "İ" (U+0130) lowers to "i"
// and a combining dot, the Kelvin sign (U+212A) to "k". A line holding neither matches an
// ASCII query exactly when its bytes do, compared without regard to A–Z case; nor does one
// holding them when the query lacks the letter they give.
struct LowersToAscii {
  std::string_view bytes;
  std::size_t rare;  // the byte looked for first: the others are common in running text
  char letter;
};
constexpr LowersToAscii kLowersToAscii[] = {{"\xC4\xB0", 0, 'i'}, {"\xE2\x84\xAA", 2, 'k'}};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

std::uint64_t load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Popcount is a library call on the baseline instruction set; the flagged bytes are summed
// with a multiply instead, a 0 or 1 in each byte adding up in the top one.
std::size_t count_line_feeds(std::string_view s) {
  std::size_t count = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    // Exactly the zero bytes of x: a byte's high bit survives only when all of it was zero.
    std::uint64_t x = load(s.data() + i) ^ (kOnes * '\n');
    std::uint64_t t = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<std::size_t>(((t >> 7) * kOnes) >> 56);
  }
  for (; i < s.size(); ++i) count += s[i] == '\n';
  return count;
}

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Sixteen bytes as the compiler's vector type: plain SIMD where the target has it.
using Lanes = unsigned char __attribute__((vector_size(16)));

Lanes load_lanes(const char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Lanes all(unsigned char c) {
  return Lanes{} + c;
}

// How common a lower-cased byte is in running text, higher for more: the search tries the
// needle's two rarest bytes first, as the commonest would match at most places.
std::size_t commonness(char c) {
  constexpr std::string_view kCommonFirst = " eaostnrilcdumph";
  auto at = kCommonFirst.find(c);
  return at == kCommonFirst.npos ? 0 : kCommonFirst.size() - at;
}

// Where `needle` (lower-cased ASCII, two bytes or more) first stands in `text` with A–Z read as
// a–z, from `from`; npos when nowhere. Sixteen places are tried at once on two of the needle's
// bytes, without a folded copy: a byte equals a lower-case letter c when it or'ed with 0x20
// does, and any other needle byte only as it is.
std::size_t find_folded(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t m = needle.size();
  if (text.size() < m) return text.npos;
  std::size_t a = 0, b = 1;  // a the rarest, b the next
  if (commonness(needle[b]) < commonness(needle[a])) std::swap(a, b);
  for (std::size_t k = 2; k < m; ++k) {
    if (commonness(needle[k]) < commonness(needle[a])) {
      b = a;
      a = k;
    } else if (commonness(needle[k]) < commonness(needle[b])) {
      b = k;
    }
  }
  auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const Lanes a_or = all(is_lower(needle[a]) ? 0x20 : 0),
              b_or = all(is_lower(needle[b]) ? 0x20 : 0);
  const Lanes a_all = all(static_cast<unsigned char>(needle[a]));
  const Lanes b_all = all(static_cast<unsigned char>(needle[b]));
  auto equal_at = [&](std::size_t at) {
    for (std::size_t k = 0; k < m; ++k)
      if (lower_ascii(text[at + k]) != needle[k]) return false;
    return true;
  };
  const char* p = text.data();
  const std::size_t reach = std::max(a, b);
  std::size_t i = from;
  for (; i + reach + 16 <= text.size() && i + m <= text.size(); i += 16) {
    auto eq = ((load_lanes(p + i + a) | a_or) == a_all) & ((load_lanes(p + i + b) | b_or) == b_all);
    std::uint64_t halves[2];
    std::memcpy(halves, &eq, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t h = 0; h < 2; ++h)
      for (std::uint64_t hits = halves[h] & kHigh; hits != 0; hits &= hits - 1) {
        std::size_t at = i + h * 8 + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        if (at + m <= text.size() && equal_at(at)) return at;
      }
  }
  for (; i + m <= text.size(); ++i)
    if (equal_at(i)) return i;
  return text.npos;
}

bool has_non_ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8)
    if ((load(s.data() + i) & kHigh) != 0) return true;
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
  return false;
}

bool holds(std::string_view text, const LowersToAscii& c) {
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (const void* hit = std::memchr(p, c.bytes[c.rare], static_cast<std::size_t>(end - p))) {
    auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (at >= c.rare && text.substr(at - c.rare, c.bytes.size()) == c.bytes) return true;
    p = static_cast<const char*>(hit) + 1;
  }
  return false;
}

// A buffer that keeps its bytes as they are when it grows: every byte read is written first.
class Bytes {
 public:
  char* data() { return data_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  // At least `n` bytes, the first `keep` kept.
  void grow(std::size_t n, std::size_t keep) {
    if (n <= size_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (keep > 0) std::memcpy(bigger.get(), data_.get(), keep);
    data_ = std::move(bigger);
    size_ = n;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Reused from log to log by one thread: allocating and clearing a read's worth per log cost
// more than searching it.
struct Scratch {
  Bytes read;
};

bool holds_ascii_folded(std::string_view line, std::string_view needle) {
  return std::search(line.begin(), line.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower_ascii(a) == b; }) != line.end();
}

// The rule itself, for the lines the quick paths cannot settle.
bool line_holds(std::string_view line, std::string_view needle) {
  return text::to_lower(utf8::make_valid(line)).find(needle) != std::string::npos;
}

LineMatch match_of(std::uint64_t number, std::string_view line) {
  std::string decoded = utf8::make_valid(line);
  return {number, std::string(text::first_chars(decoded, kMatchChars))};
}

// Finds the matching lines of a stretch of whole lines (the last one may lack its line feed).
class Region {
 public:
  Region(std::string_view needle, std::size_t limit, std::vector<LineMatch>& found)
      : needle_(needle), ascii_(!has_non_ascii(needle)), limit_(limit), found_(found) {}

  // `lines_before`: the lines of the file before the stretch.
  void scan(std::string_view text, std::uint64_t lines_before) {
    bool quick =
        ascii_ && std::none_of(std::begin(kLowersToAscii), std::end(kLowersToAscii),
                               [&](const LowersToAscii& c) {
                                 return needle_.find(c.letter) != needle_.npos && holds(text, c);
                               });
    if (quick)
      scan_folded(text, lines_before);
    else
      scan_lines(text, lines_before);
  }

  [[nodiscard]] bool full() const { return found_.size() >= limit_; }

 private:
  // Hits with A–Z folded are hits of the rule: the query's bytes stand next to each other in
  // the line, and lowering the rest of it moves no ASCII letter.
  void scan_folded(std::string_view text, std::uint64_t lines_before) {
    std::size_t pos = 0, counted = 0;
    std::uint64_t line_number = lines_before;
    while (!full() && pos < text.size()) {
      std::size_t at = find_folded(text, needle_, pos);
      if (at == text.npos) return;
      const void* before = ::memrchr(text.data() + pos, '\n', at - pos);
      std::size_t start =
          before != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(before) - text.data()) + 1
              : pos;
      std::size_t end = text.find('\n', at);
      if (end == text.npos) end = text.size();
      line_number += count_line_feeds(text.substr(counted, start - counted));
      counted = start;
      found_.push_back(match_of(line_number + 1, text.substr(start, end - start)));
      pos = end + 1;
    }
  }

  void scan_lines(std::string_view text, std::uint64_t lines_before) {
    std::uint64_t line_number = lines_before;
    std::size_t pos = 0;
    while (!full() && pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == text.npos) end = text.size();
      auto line = text.substr(pos, end - pos);
      ++line_number;
      // Lowering ASCII gives ASCII: a line of it cannot hold a query that is not.
      bool candidate = has_non_ascii(line) || (ascii_ && holds_ascii_folded(line, needle_));
      if (candidate && line_holds(line, needle_)) found_.push_back(match_of(line_number, line));
      pos = end + 1;
    }
  }

  std::string_view needle_;
  bool ascii_;
  std::size_t limit_;
  std::vector<LineMatch>& found_;
};

std::vector<LineMatch> search_with(int fd, std::string_view lowered_query, std::size_t limit,
                                   Scratch& scratch) {
  std::vector<LineMatch> found;
  // No line holds a line feed.
  if (lowered_query.find('\n') != std::string_view::npos) return found;
  Region region(lowered_query, limit, found);
  Bytes& buffer = scratch.read;
  buffer.grow(kReadBytes, 0);
  std::size_t have = 0;
  std::uint64_t lines_before = 0;
  bool eof = false;
  while (!region.full()) {
    // The buffer is filled before it is scanned: a log that fits is scanned once and its line
    // feeds are counted only up to a match. A read error ends the file.
    while (have < buffer.size()) {
      auto n = host::read_some(fd, std::span<char>(buffer.data() + have, buffer.size() - have));
      if (!n || *n == 0) {
        eof = true;
        break;
      }
      have += *n;
    }
    std::string_view data(buffer.data(), have);
    // Whole lines only; at the end the last line needs no line feed.
    std::size_t end = eof ? have : data.rfind('\n') + 1;  // npos + 1 is 0
    if (end == 0) {
      if (eof) break;
      buffer.grow(buffer.size() * 2, have);  // a line longer than it
      continue;
    }
    region.scan(data.substr(0, end), lines_before);
    if (eof) break;
    lines_before += count_line_feeds(data.substr(0, end));
    std::memmove(buffer.data(), buffer.data() + end, have - end);
    have -= end;
  }
  return found;
}

struct Log {
  const std::string* id;
  std::uint64_t run;
  std::string name;
};

}  // namespace

std::vector<LineMatch> search_log(int fd, std::string_view lowered_query, std::size_t limit) {
  Scratch scratch;
  return search_with(fd, lowered_query, limit, scratch);
}

std::vector<OutputMatch> search_outputs(Outputs& outputs, const activities::ActivityStore& store,
                                        std::string_view query,
                                        const std::optional<std::string>& folder) {
  std::vector<OutputMatch> out;
  auto trimmed = text::trim(query);
  if (text::char_count(trimmed) < 2) return out;
  const std::string needle = text::to_lower(trimmed);

  // The ids, times and log names only: the store holds a hundred megabytes of outputs, and
  // the store lock is what the terminals' output waits for.
  struct Entry {
    std::string id;
    std::uint64_t created_at;
    std::vector<std::pair<std::uint64_t, std::string>> logs;
  };
  std::vector<Entry> entries;
  const auto key = folder ? std::optional(platform::folder_key(*folder)) : std::nullopt;
  store.scan_activities([&](const activities::Activity& a) {
    if (key && platform::folder_key(a.folder) != *key) return true;
    Entry e{a.id, a.created_at, {}};
    for (std::size_t r = 0; r < a.runs.size(); ++r)
      if (a.runs[r].log) e.logs.emplace_back(r, *a.runs[r].log);
    entries.push_back(std::move(e));
    return true;
  });
  std::reverse(entries.begin(), entries.end());  // store order, for the stable sort's ties
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.created_at > b.created_at; });
  std::vector<Log> logs;
  for (auto& e : entries)
    for (auto& [run, name] : e.logs) logs.push_back({&e.id, run, std::move(name)});
  if (logs.empty()) return out;

  // Logs are read in order by a few threads at once. Once the logs before some index hold
  // 100 matches in all, nothing after it is started: the answer is what a search reading them
  // one by one would give.
  const std::size_t n = logs.size();
  std::vector<std::vector<LineMatch>> results(n);
  auto done = std::make_unique<bool[]>(n);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> stop{n};
  std::mutex settle;
  std::size_t settled = 0, total = 0;
  auto search_one = [&](std::size_t i, Scratch& scratch) {
    const Log& log = logs[i];
    if (auto path = outputs.output_log_path(log.name)) {
      // Output still in the buffer of a running command is found too.
      if (auto owner = log_owner(log.name)) outputs.flush_output_log(*owner);
      if (auto file = host::open_for_reading(*path))
        results[i] = search_with(file->get(), needle, kMatchesPerLog, scratch);
    }
    std::lock_guard lock(settle);
    done[i] = true;
    while (settled < n && done[settled]) {
      total += results[settled].size();
      ++settled;
      if (total >= kMatchesInAll) {
        stop.store(std::min(stop.load(), settled));
        break;
      }
    }
  };
  runtime::parallel_ranges(std::min(n, kSearchThreads), 1, [&](std::size_t, std::size_t) {
    Scratch scratch;
    for (std::size_t i; (i = next.fetch_add(1)) < stop.load();) search_one(i, scratch);
  });

  for (std::size_t i = 0; i < stop.load() && out.size() < kMatchesInAll; ++i)
    for (auto& m : results[i]) {
      if (out.size() == kMatchesInAll) break;
      out.push_back({*logs[i].id, logs[i].run, m.line, std::move(m.text)});
    }
  return out;
}

}  // namespace tevask::outputs
