// The page's weight in the asset table: script and stylesheet, raw and as stored (Brotli), the
// fonts apart, set against the sizes the reference asset table gives for the whole page; then
// what the page loads at start (the files index.html names and the modules they import
// statically), against half of the whole reference page.
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/assets.hpp"
#include "smoke.hpp"

namespace {

// The reference page: one module of 952,629 bytes (244,004 stored) and a stylesheet of 191,774
// (57,910 stored). The goal is at most half of each once every screen is built.
constexpr double kScriptRaw = 952629, kScriptStored = 244004;
constexpr double kCssRaw = 191774, kCssStored = 57910;
constexpr double kGoal = 0.5;

struct Sum {
  std::size_t files = 0, raw = 0, stored = 0;
  void add(const tevask::assets::Entry& e) {
    ++files;
    raw += e.raw_size;
    stored += e.data.size();
  }
};

void row(const char* name, const Sum& s) {
  std::printf("  %-8s %3zu files %10zu bytes raw %10zu stored\n", name, s.files, s.raw, s.stored);
}

void ratio(const char* name, const Sum& s, double raw, double stored) {
  const double r = static_cast<double>(s.raw) / raw, t = static_cast<double>(s.stored) / stored;
  std::printf("  %s: raw %.3f, stored %.3f of the reference (goal <= %.1f): %s\n", name, r, t,
              kGoal, r <= kGoal && t <= kGoal ? "met" : "NOT met");
}

// The files the page loads before its first screen: the module and stylesheets index.html
// names, and every module those import statically (a dynamic `import(…)` waits until a view
// asks for it).
Sum start_set() {
  Sum sum;
  const auto* index = tevask::assets::find("/index.html");
  tevask::bench::check(index != nullptr, "the asset table holds no index.html");
  auto html = tevask::assets::decode(*index);
  tevask::bench::check(html.has_value(), "index.html does not decode");
  const std::regex named(
      R"re(<(?:script[^>]*\ssrc|link[^>]*rel="stylesheet"[^>]*\shref)="(/assets/[^"]+)")re");
  const std::regex imported(
      R"re((?:^|[;}\s])import\s*(?:[\w$*{},\s]*from\s*)?["']\./([^"']+)["'])re");
  std::vector<std::string> queue;
  for (std::sregex_iterator it(html->begin(), html->end(), named), end; it != end; ++it)
    queue.push_back((*it)[1]);
  std::set<std::string> seen;
  while (!queue.empty()) {
    auto path = queue.back();
    queue.pop_back();
    if (!seen.insert(path).second) continue;
    const auto* e = tevask::assets::find(path);
    tevask::bench::check(e != nullptr, "index.html names a file the table does not hold");
    sum.add(*e);
    if (!path.ends_with(".js")) continue;
    auto text = tevask::assets::decode(*e);
    tevask::bench::check(text.has_value(), "a start module does not decode");
    for (std::sregex_iterator it(text->begin(), text->end(), imported), end; it != end; ++it)
      queue.push_back("/assets/" + (*it)[1].str());
  }
  return sum;
}

}  // namespace

int main() {
  Sum script, css, fonts, other;
  for (const auto& e : tevask::assets::all()) {
    const std::string_view p = e.path;
    if (p.ends_with(".js"))
      script.add(e);
    else if (p.ends_with(".css"))
      css.add(e);
    else if (p.ends_with(".woff2") || p.ends_with(".woff"))
      fonts.add(e);
    else
      other.add(e);
  }
  std::printf("the page in the asset table\n");
  row("script", script);
  row("css", css);
  row("fonts", fonts);
  row("other", other);
  ratio("script", script, kScriptRaw, kScriptStored);
  ratio("css", css, kCssRaw, kCssStored);
  const Sum start = start_set();
  row("at start", start);
  ratio("script and css at start", start, kScriptRaw + kCssRaw, kScriptStored + kCssStored);
  tevask::bench::check(script.raw > 0 && css.raw > 0 && fonts.files > 0,
                       "the asset table holds no script, stylesheet or font");
  return 0;
}
