// The page reader's text extraction on a body at the 2,000,000-byte cap: an ordinary page
// (paragraphs, links, shallow nesting) and a hostile one (nothing but unclosed "<div>"), each
// against gumbo's own parse of the ordinary page in the same run. The hostile page must stay
// within a small factor of the ordinary one: without the nesting cap it takes minutes.
#include <benchmark/benchmark.h>

#include <gumbo.h>

#include <string>

#include "agent/remote/page_text.hpp"
#include "gbench.hpp"

namespace {

constexpr std::size_t kCap = 2'000'000;

std::string ordinary_page() {
  std::string page =
      "<!doctype html><html><head><title>Guía</title><style>p{}</style></head><body>";
  page += "<nav><a href='/'>Inicio</a></nav>";
  while (page.size() < kCap - 200) {
    page +=
        "<div class='seccion'><h2>Título de sección</h2><p>Texto con <a href='/x?a=1'>un "
        "enlace</a> y <b>negrita</b>, más palabras\tseparadas   por espacios.</p>"
        "<ul><li>uno<li>dos</ul></div>\n";
  }
  page += "</body></html>";
  return page;
}

std::string hostile_page() {
  std::string page;
  while (page.size() + 5 <= kCap) page += "<div>";
  return page;
}

void BM_GumboParseOrdinary(benchmark::State& state) {
  const std::string page = ordinary_page();
  for (auto _ : state) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, page.data(), page.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&options, out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_PageTextOrdinary(benchmark::State& state) {
  const std::string page = ordinary_page();
  for (auto _ : state) benchmark::DoNotOptimize(tevask::agent::remote::page_text(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_PageTextHostileNesting(benchmark::State& state) {
  const std::string page = hostile_page();
  for (auto _ : state) benchmark::DoNotOptimize(tevask::agent::remote::page_text(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

}  // namespace

BENCHMARK(BM_GumboParseOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTextOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTextHostileNesting)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  tevask::bench::CheckedReporter reporter;
  return tevask::bench::run_benchmarks(argc, argv, reporter);
}
