/*
 * Scores how well a candidate fits the typed text. Exact prefixes rank above prefixes that differ
 * in case, and letters merely found in order come below the 300 that finish_items treats as
 * strong. score_options applies the same scoring to names without their dashes, and did_you_mean
 * offers words one edit away.
 */
#include "complete/fuzzy.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::complete {
namespace {

std::u32string scalars(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(utf8::next(s, pos));
  return out;
}

bool word_start(char32_t before) {
  return before == ' ' || before == '-' || before == '.' || before == '/' || before == '\\' ||
         before == '_';
}

std::size_t dash_run(std::string_view s) {
  auto end = s.find_first_not_of("-/");
  return end == s.npos ? s.size() : end;
}

// One substitution, one transposition of neighbours, or one insertion or deletion.
bool one_edit(const std::u32string& a, const std::u32string& b) {
  // Equal words are no near miss; past this point, words of equal length differ at `i`, so `i + 1`
  // is a valid position.
  if (a == b) return false;
  std::size_t la = a.size(), lb = b.size();
  if (la > lb + 1 || lb > la + 1) return false;
  std::size_t i = 0;
  while (i < la && i < lb && a[i] == b[i]) ++i;
  if (la == lb) {
    if (a.compare(i + 1, a.npos, b, i + 1, b.npos) == 0) return true;
    // For gti and git, `i` is 1: t and i are swapped and nothing follows, so they match.
    return i + 1 < la && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.compare(i + 2, a.npos, b, i + 2, b.npos) == 0;
  }
  const auto& longer = la > lb ? a : b;
  const auto& shorter = la > lb ? b : a;
  return longer.compare(i + 1, longer.npos, shorter, i, shorter.npos) == 0;
}

}  // namespace

// Shorter candidates win among prefixes. For "gc" in "git-commit": 100, plus 15 for g at the
// start, plus 15 for c after "-", minus 3 skipped letters, gives 127.
std::optional<std::int32_t> fuzzy_score(std::string_view candidate, std::string_view typed) {
  if (typed.empty()) return 1;
  auto length = static_cast<std::int32_t>(std::min<std::size_t>(candidate.size(), 200));
  if (candidate.starts_with(typed)) return 400 - length;
  auto lc = text::to_lower(candidate);
  auto lt = text::to_lower(typed);
  if (std::string_view(lc).starts_with(lt)) return 350 - length;
  auto want = scalars(lt);
  // A single letter matches as a prefix only.
  if (want.size() < 2) return std::nullopt;
  auto have = scalars(lc);
  std::int32_t score = 100;
  std::size_t from = 0;
  std::optional<std::size_t> previous;
  for (char32_t c : want) {
    auto hit = have.find(c, from);
    if (hit == have.npos) return std::nullopt;
    if (hit == 0 || word_start(have[hit - 1])) score += 15;
    if (previous && *previous + 1 == hit) score += 8;
    score -= static_cast<std::int32_t>(hit - from);
    previous = hit;
    from = hit + 1;
  }
  return std::clamp(score, 1, 280);
}

std::vector<ScoredItem> score_options(std::vector<CompletionItem> items, std::string_view typed) {
  auto prefix_len = dash_run(typed);
  auto prefix = typed.substr(0, prefix_len);
  auto rest = typed.substr(prefix_len);
  std::vector<ScoredItem> out;
  out.reserve(items.size());
  for (auto& item : items) {
    std::string_view insert = item.insert;
    auto own = dash_run(insert);
    auto score = fuzzy_score(insert.substr(own), rest);
    if (!score) continue;
    // Favours the same number of dashes: "--a" gives "--all" 397 + 10, ahead of "-a" with 399.
    if (!prefix.empty() && insert.starts_with(prefix) && own == prefix.size()) *score += 10;
    out.push_back({*score, std::move(item)});
  }
  return out;
}

// The shared score of 1 keeps the suggestions in their incoming order.
std::vector<ScoredItem> did_you_mean(std::vector<CompletionItem> items, std::string_view typed) {
  auto want = scalars(text::to_lower(typed));
  std::vector<ScoredItem> out;
  for (auto& item : items) {
    if (!one_edit(scalars(text::to_lower(item.insert)), want)) continue;
    item.detail = "¿Querías decir esto?";
    out.push_back({1, std::move(item)});
  }
  return out;
}

}  // namespace tevask::complete
