#include "agent/remote/search_results.hpp"

#include <optional>
#include <vector>

#include "agent/remote/html.hpp"
#include "ai/http.hpp"
#include "base/json.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::size_t kMaxResults = 8;
constexpr std::size_t kResultChars = 8'000;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

std::string member_json(const Json& element, const char* key) {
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

}  // namespace tevask::agent::remote
