// The one ranking rule of completion: how well a candidate matches what was typed of the
// current word, and the near misses offered when nothing matched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "complete/item.hpp"

namespace tevask::complete {

// 1 for nothing typed; 200–400 for a prefix of the same case, shorter candidates higher;
// 150–350 for a prefix in any case; 1–280 for the typed characters found in order, a single
// character excepted; none otherwise.
[[nodiscard]] std::optional<std::int32_t> fuzzy_score(std::string_view candidate,
                                                      std::string_view typed);

// Options scored past their leading "-" and "/", with 10 more when the typed dashes are the
// option's own, so "--" favours long options and "-" short ones. Non-matches are dropped.
[[nodiscard]] std::vector<ScoredItem> score_options(std::vector<CompletionItem> items,
                                                    std::string_view typed);

// The items whose insert is one edit (a wrong, missing, extra or swapped character) away from
// `typed`, in any case, each with score 1 and the detail "¿Querías decir esto?".
[[nodiscard]] std::vector<ScoredItem> did_you_mean(std::vector<CompletionItem> items,
                                                   std::string_view typed);

}  // namespace tevask::complete
