#include "agent/remote/search_site.hpp"

#include <mutex>
#include <utility>

namespace tevask::agent::remote {
namespace {

// A public results page that answers a plain GET with result links of class "result__a",
// whose targets travel in the "uddg" parameter of the service's own redirect addresses.
SearchSite built_in() {
  return {.results_page = "https://html.duckduckgo.com/html/",
          .main_origin = "https://duckduckgo.com"};
}

struct Current {
  std::mutex lock;
  SearchSite site = built_in();
};

Current& current() {
  static Current c;
  return c;
}

}  // namespace

SearchSite search_site() {
  std::lock_guard guard(current().lock);
  return current().site;
}

void replace_search_site(SearchSite site) {
  std::lock_guard guard(current().lock);
  current().site = std::move(site);
}

}  // namespace tevask::agent::remote
