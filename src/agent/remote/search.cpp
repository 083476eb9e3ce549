#include "agent/remote/search.hpp"

#include "agent/remote/request.hpp"
#include "agent/remote/search_results.hpp"
#include "agent/remote/url.hpp"

namespace tevask::agent::remote {

Result<std::string> web_search(const url::Url& destination, const Json& args,
                               const SearchSite& site) {
  std::optional<url::Url> results_page = url::parse(site.results_page);
  const bool page_mode = results_page && results_page->host == destination.host;

  auto endpoint = validate_remote_url(destination.href());
  if (!endpoint) return fail(endpoint.error());

  const Json* consulta =
      args.is_object() && args.contains("consulta") ? &args["consulta"] : nullptr;
  url::FormPairs pairs{{"q", consulta != nullptr && consulta->is_string()
                                 ? consulta->get<std::string>()
                                 : std::string()}};
  if (!page_mode) pairs.emplace_back("format", "json");
  // The endpoint rule refused any query or fragment, so the pairs are the whole query.
  host::HttpRequest request{.method = "GET",
                            .url = destination.href() + "?" + url::serialize_form(pairs)};

  auto client = remote_client();
  if (!client) return fail(client.error());
  auto body = read_remote_reply(**client, request, std::nullopt, /*refuse_redirects=*/true);
  if (!body) return fail(body.error());
  return page_mode ? results_page_links(*body, site.main_origin) : searxng_results(*body);
}

}  // namespace tevask::agent::remote
