// Full-text search over the run logs, newest activity first, as the page's global search asks
// for it: a line matches when its text, decoded as UTF-8 (U+FFFD for bad bytes) and lower-cased,
// holds the lower-cased query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/run_logs.hpp"

namespace tevask::activities {
class ActivityStore;
}

namespace tevask::outputs {

inline constexpr std::size_t kMatchesPerLog = 3;
inline constexpr std::size_t kMatchesInAll = 100;
inline constexpr std::size_t kMatchChars = 300;

// One matching line of a log: its number (1 for the first) and its first 300 characters.
struct LineMatch {
  std::uint64_t line = 0;
  std::string text;
  bool operator==(const LineMatch&) const = default;
};

// The first `limit` matching lines of the open file `fd` for an already lower-cased query.
// A read error ends the file with the matches found so far.
[[nodiscard]] std::vector<LineMatch> search_log(int fd, std::string_view lowered_query,
                                                std::size_t limit = kMatchesPerLog);

// Searches the logs of every run, newest activity first: at most 3 matches a log and 100 in all.
// Given a folder, only its activities' logs (a session's run history filters on them).
[[nodiscard]] std::vector<OutputMatch> search_outputs(
    Outputs& outputs, const activities::ActivityStore& store, std::string_view query,
    const std::optional<std::string>& folder = std::nullopt);

}  // namespace tevask::outputs
