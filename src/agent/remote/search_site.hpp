// The public search service whose results page stands in when no search endpoint is configured.
#pragma once

#include <string>

namespace tevask::agent::remote {

struct SearchSite {
  // An https page with the path "/html/" and no query; its host selects the page-reading mode.
  std::string results_page;
  // The service's main site, against which the page's relative links are resolved.
  std::string main_origin;
};

// The site in force: the built-in one unless a test replaced it.
[[nodiscard]] SearchSite search_site();

// Tests point the results page at a loopback server; the proposal and the search read the same
// value, so the address the user approves is the one contacted.
void replace_search_site(SearchSite site);

}  // namespace tevask::agent::remote
