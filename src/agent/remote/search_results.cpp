/*
 * Turns a search reply, JSON or HTML, into text with one entry per result, then cuts the joined
 * text to a fixed number of characters. The two readers differ when nothing is found: an empty
 * JSON array succeeds with an empty text, while a page without a usable link is an error.
 */
#include "agent/remote/search_results.hpp"

#include <optional>
#include <vector>

#include "agent/remote/html.hpp"
#include "ai/http.hpp"
#include "base/json.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::size_t kMaxResults = 8;
// Limits the joined text, not each result, so long early results can push later ones out.
constexpr std::size_t kResultChars = 8'000;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    // Testing the text instead of an index works because both callers put at least one space in
    // each line, so no line is empty.
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

std::string member_json(const Json& element, const char* key) {
  // A malformed element does not fail the search: a bare number among the results gives the line
  // "null null null".
  if (!element.is_object()) return "null";
  auto found = element.find(key);
  return found == element.end() ? "null" : json::dump(*found);
}

}  // namespace

Result<std::string> searxng_results(std::string_view reply) {
  auto parsed = json::parse(reply, json::Duplicates::KeepLast);
  if (!parsed) return fail("SearXNG no ha devuelto JSON.");
  if (!parsed->is_object()) return fail(std::string(kNoResults));
  auto results = parsed->find("results");
  if (results == parsed->end() || !results->is_array()) return fail(std::string(kNoResults));
  std::vector<std::string> lines;
  for (const Json& element : *results) {
    if (lines.size() == kMaxResults) break;
    lines.push_back(member_json(element, "title") + " " + member_json(element, "url") + " " +
                    member_json(element, "content"));
  }
  return ai::truncate_chars(joined(lines), kResultChars);
}

Result<std::string> results_page_links(std::string_view page, std::string_view main_origin) {
  html::Document document = html::Document::parse(page);
  static const auto links = html::Selector::parse(".result__a");
  std::optional<url::Url> base = url::parse(main_origin);
  std::vector<html::Element> found = document.select(*links);
  // An element that yields no line still counts among the first eight.
  if (found.size() > kMaxResults) found.erase(found.begin() + kMaxResults, found.end());
  std::vector<std::string> lines;
  for (const html::Element& link : found) {
    std::optional<std::string> href = link.attribute("href");
    if (!href) continue;
    // Without a base, absolute links still resolve; relative ones fail to parse and are skipped.
    std::optional<url::Url> resolved = url::parse(*href, base ? &*base : nullptr);
    if (!resolved) continue;
    std::string target = resolved->href();
    // The form parser decodes the value, so "uddg=a%2Fb" gives the target "a/b". The first such
    // parameter wins; without one the resolved link itself stays.
    for (auto& [name, value] : url::parse_form(resolved->query.value_or(""))) {
      if (name == "uddg") {
        target = std::move(value);
        break;
      }
    }
    lines.push_back(link.text() + " " + target);
  }
  if (lines.empty()) return fail(std::string(kNoPageResults));
  return ai::truncate_chars(joined(lines), kResultChars);
}

}  // namespace tevask::agent::remote
