/*
 * Turns a search proposal into one GET and hands the body to one of two parsers. The record's
 * destination function picks the configured endpoint or the default results page, `permitted`
 * compares that choice with the settings again, and `run` sends the request to the address held in
 * the proposal. Each step that fails ends the search with its own error text.
 */
#include "agent/remote/search.hpp"

#include <array>

#include "agent/remote/request.hpp"
#include "agent/remote/runner.hpp"
#include "agent/remote/search_results.hpp"
#include "agent/remote/url.hpp"
#include "agent/tools.hpp"

namespace tevask::agent::remote {

Result<std::string> web_search(const url::Url& destination, const Json& args,
                               const SearchSite& site) {
  std::optional<url::Url> results_page = url::parse(site.results_page);
  // The host alone selects the mode, whatever the path. A results page that does not parse leaves
  // the JSON mode.
  const bool page_mode = results_page && results_page->host == destination.host;

  // Checked before the query is added, because the rule refuses an address that already carries
  // one.
  auto endpoint = validate_remote_url(destination.href());
  if (!endpoint) return fail(endpoint.error());

  const Json* consulta =
      args.is_object() && args.contains("consulta") ? &args["consulta"] : nullptr;
  url::FormPairs pairs{{"q", consulta != nullptr && consulta->is_string()
                                 ? consulta->get<std::string>()
                                 : std::string()}};
  // For the text "redes" the query is "q=redes&format=json" in JSON mode and "q=redes" in page
  // mode.
  if (!page_mode) pairs.emplace_back("format", "json");
  // The endpoint rule refused any query or fragment, so the pairs are the whole query.
  host::HttpRequest request{.method = "GET",
                            .url = destination.href() + "?" + url::serialize_form(pairs)};

  auto client = remote_client();
  if (!client) return fail(client.error());
  // No JSON-RPC id is expected here, so the body is read as a whole. Following a redirect would
  // contact an address other than the one in the proposal.
  auto body = read_remote_reply(**client, request, std::nullopt, /*refuse_redirects=*/true);
  if (!body) return fail(body.error());
  return page_mode ? results_page_links(*body, site.main_origin) : searxng_results(*body);
}

namespace {

std::string search_endpoint(const Json&, const settings::Options& options) {
  // Also used by `permitted`, so a setting changed after the proposal was made no longer matches
  // its destination.
  return options.search_url.empty() ? search_site().results_page : options.search_url;
}

constexpr std::array<std::string_view, 1> kSearchArgs{"consulta"};

const ToolRecord kWebSearch{
    .name = "buscar_web",
    .description = "Busca documentación pública en Internet. Requiere permiso.",
    .arguments = [](const catalog::ToolCatalog&) { return native_arguments(kSearchArgs); },
    .offered = Offered::WithWeb,
    .confirmation = Confirmation::Approval,
    .kept_after_read_limit = false,
    .reaches_outside = true,
    .decide = decide_native,
    .destination = search_endpoint,
    // The endpoint the user approved is still the one the settings name.
    .permitted =
        [](const settings::Settings& s, const activities::Proposal& p) {
          return s.agent.web && search_endpoint(p.args, s.agent) == p.destination;
        },
    .run =
        [](const activities::Proposal& p, Approval) {
          // Capturing by reference is enough: at_address calls the work before it returns.
          return at_address(p, [&](const url::Url& destination) {
            return web_search(destination, p.args, search_site());
          });
        },
    .label = [](const activities::Proposal& p) { return arg_as_json(p.args, "consulta"); }};

}  // namespace

const ToolRecord& web_search_record() {
  return kWebSearch;
}

}  // namespace tevask::agent::remote
