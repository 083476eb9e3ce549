// Files and folders for the word under the cursor: the folder the word points into is listed
// and the entries matching what follows its last "/" are offered, quoted for the shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "complete/item.hpp"

namespace tevask::complete {

// The home folder completion uses: HOME, when it is set.
[[nodiscard]] std::optional<std::string> home_folder();

// `token` is the word without its quotes, `opening` the quote it began with. "\" is an
// ordinary character of a name here, never a separator. `hints` are lower-case extensions
// (".py") whose files rank a little higher. Reads one folder; never fails.
[[nodiscard]] std::vector<ScoredItem> complete_path(const CompletionContext& context,
                                                    std::string_view token,
                                                    std::optional<char> opening, bool folders_only,
                                                    const std::vector<std::string_view>& hints);

// Moves `items` to the end of `target`, each 50 lower, so they rank after what was there.
void append_demoted(std::vector<ScoredItem>& target, std::vector<ScoredItem> items);

}  // namespace tevask::complete
