// Reading and writing a large settings.json against nlohmann's plain parse and dump of the same
// text, measured in the same run. Goal: each at most 1.5 times its baseline.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "gbench.hpp"
#include "settings/records.hpp"

namespace {

using tevask::settings::Settings;

// Hundreds of saved commands and folders, with the usual spread of members.
Settings large_settings() {
  // Builds the same settings on each call: the values come only from loop counters and constants,
  // so both sides of every ratio work on equal input.
  Settings s;
  s.onboarding_done = true;
  s.active_provider = tevask::ai::Provider::Claude;
  for (int i = 0; i < 400; ++i) {
    auto folder = fmt::format("/home/ana/proyectos/cliente-{}/código fuente", i);
    // The unsigned product wraps modulo 2^64, and since the multiplier is odd, all 400 ids differ;
    // i = 0 gives ws-, sixteen zeros, then 9e3779b97f4a7c15.
    auto workspace = fmt::format("ws-{:032x}", 0x9e3779b97f4a7c15ull * (i + 1));
    s.folders.push_back(i % 2 ? folder : workspace);
    tevask::settings::FolderMeta meta;
    meta.alias = fmt::format("Proyecto «{}»", i);
    meta.color = "blue";
    if (i % 3 == 0) meta.theme = "nord";
    meta.dir = folder;
    meta.icon = "folder";
    // Takes the same key as the entry pushed to folders: the path for odd i, the workspace id for
    // even i. Both kinds are unique, so emplace drops nothing.
    s.folder_meta.emplace(i % 2 ? folder : workspace, meta);
    s.favorites.push_back(folder);
    s.recent_dirs.push_back(folder + "/src");
    s.trusted_scripts.push_back({folder, "build"});
    s.autostart.push_back({workspace, "npm run dev -- --port 5173"});
  }
  // Each command text holds quotes, a tab and a non-ASCII letter, so reading and writing must
  // handle JSON escapes and UTF-8 and not just plain ASCII runs.
  for (int i = 0; i < 500; ++i)
    s.commands.push_back({fmt::format("{:08x}-1234-4abc-8def-0123456789ab", i),
                          fmt::format("Comando {}", i),
                          fmt::format("git log --oneline -n {} | grep \"fix\"\t# ñ", i),
                          "terminal",
                          1718000000000ull + i,
                          {fmt::format("/srv/app-{}", i)},
                          i % 2 == 0,
                          std::nullopt});
  for (auto p : tevask::ai::kProviders) {
    auto& entry = s.providers[p];
    entry.model = "model-x";
    entry.extra_models = {"a", "b", "c"};
  }
  return s;
}

// Serialized once, on first use, then shared by reference, so all four benchmarks and the size
// printed at the end refer to the same bytes.
const std::string& text() {
  static const std::string t = large_settings().serialize();
  return t;
}

void BM_SettingsRead(benchmark::State& state) {
  for (auto _ : state) {
    auto s = Settings::deserialize(text());
    if (!s) state.SkipWithError(s.error().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void BM_PlainParse(benchmark::State& state) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void BM_SettingsWrite(benchmark::State& state) {
  // Parsed before the loop, so the iterations time serialization alone.
  auto s = *Settings::deserialize(text());
  for (auto _ : state) {
    auto out = s.serialize();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void BM_PlainDump(benchmark::State& state) {
  auto j = nlohmann::json::parse(text());
  for (auto _ : state) {
    // Indents by two spaces, so line breaks and indentation are part of the baseline's work.
    auto out = j.dump(2);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

BENCHMARK(BM_SettingsRead);
BENCHMARK(BM_PlainParse);
BENCHMARK(BM_SettingsWrite);
BENCHMARK(BM_PlainDump);

// Prints each pair's ratio after the usual table, from the medians when the run was repeated.
class RatioReporter : public tevask::bench::CheckedReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto name = run.run_name.function_name;
      // A plain run counts until a median for its name is known; of the aggregates only the median
      // counts. With three repetitions the runs overwrite one another, then the median replaces
      // them, while mean and deviation are passed over. Without repetitions the single run stays.
      if (run.run_type == Run::RT_Iteration ? !medians_.contains(name)
                                            : run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedCPUTime();
        if (run.run_type == Run::RT_Aggregate) medians_.insert(name);
      }
    }
    CheckedReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Both times are in the benchmarks' default unit, which cancels out. A name that never ran
    // reads as 0.
    auto ratio = [&](const char* ours, const char* base) { return times_[ours] / times_[base]; };
    fmt::print("\nsettings.json of {} KiB\n", text().size() / 1024);
    fmt::print("read  / plain parse: {:.2f}x (goal <= 1.5x)\n",
               ratio("BM_SettingsRead", "BM_PlainParse"));
    fmt::print("write / plain dump:  {:.2f}x (goal <= 1.5x)\n",
               ratio("BM_SettingsWrite", "BM_PlainDump"));
  }

 private:
  // Latest accepted CPU time by benchmark function name.
  std::map<std::string, double> times_;
  // Names whose time is already a median, which later plain runs must not overwrite.
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return tevask::bench::run_benchmarks(argc, argv, reporter);
}
