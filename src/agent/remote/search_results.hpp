// The lines of a search's result text, read from a SearXNG JSON reply or from the default
// results page.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::agent::remote {

inline constexpr std::string_view kNoResults = "Sin resultados.";
inline constexpr std::string_view kNoPageResults =
    "Sin resultados. Puedes configurar SearXNG en Ajustes.";

// One line per result among the first 8: title, url and content as compact JSON. Fails with
// "SearXNG no ha devuelto JSON." or "Sin resultados." (no `results` array). An empty array gives
// the empty text.
[[nodiscard]] Result<std::string> searxng_results(std::string_view reply);

// One line per ".result__a" link among the first 8: its text, a space and its target (the
// `uddg` parameter, or the link resolved against `main_origin`). Fails with "Sin resultados.
// Puedes configurar SearXNG en Ajustes." when no link gives a line.
[[nodiscard]] Result<std::string> results_page_links(std::string_view page,
                                                     std::string_view main_origin);

}  // namespace tevask::agent::remote
