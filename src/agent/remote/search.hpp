// Web search: one GET to a SearXNG instance's JSON interface, or to the default results page
// read as HTML when the destination is on that page's host.
#pragma once

#include <string>

#include "agent/remote/search_site.hpp"
#include "agent/tool.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {

// The query is the `consulta` argument (empty when missing or not a text). Gives the result
// lines, or the endpoint rule's, the client's, the redirect refusal's, the reader's or the
// parsing's error text.
[[nodiscard]] Result<std::string> web_search(const url::Url& destination, const Json& args,
                                             const SearchSite& site);

// "buscar_web", against the configured search endpoint, else the default results page.
[[nodiscard]] const ToolRecord& web_search_record();

}  // namespace tevask::agent::remote
