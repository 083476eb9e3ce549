// Saving and loading history.json at the store's full size (3,000 activities in ten folders,
// the newest of each folder with long run outputs, the rest trimmed as the engine trims them),
// against the library's plain dump and parse of the same JSON in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/history.hpp"
#include "activities/store.hpp"
#include "fixtures.hpp"
#include "host/files.hpp"
#include "smoke.hpp"

using namespace tevask;
using namespace tevask::activities;
using namespace tevask::bench;
namespace fs = std::filesystem;

namespace {

long status_kib(const char* field) {
  long kib = -1;
  if (FILE* in = std::fopen("/proc/self/status", "r")) {
    char line[256];
    std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, in))
      if (std::strncmp(line, field, n) == 0) kib = std::strtol(line + n, nullptr, 10);
    std::fclose(in);
  }
  return kib;
}

// Resets the peak resident size the kernel reports as VmHWM.
void reset_peak() {
  if (FILE* out = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", out);
    std::fclose(out);
  }
}

}  // namespace

// Child mode: one load or one plain parse, then the peak resident size it added, in KiB.
int peak_child(const std::string& mode, const fs::path& file) {
  long before = status_kib("VmRSS:");
  reset_peak();
  if (mode == "--peak-load") {
    auto hub = std::make_shared<EventHub>(std::make_shared<NullEventSink>());
    ActivityStore fresh(hub);
    (void)fresh.load_history(file);
  } else {
    auto text = *host::read_file(file).value();
    auto parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  std::printf("%ld\n", status_kib("VmHWM:") - before);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3) return peak_child(argv[1], argv[2]);
  std::mt19937 rng(7);
  // On tmpfs the durable save costs no device flush, so the figures compare the work itself.
  auto base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  auto dir = base / fmt::format("tevask-bench-{}", ::getpid());
  fs::create_directories(dir);
  auto file = dir / "history.json";

  // Fill the store through a file written untrimmed, as the store holds its outputs.
  std::vector<Activity> seed;
  constexpr std::size_t kFolders = 10;
  const std::size_t count = sized(kStoreLimit, std::size_t{60});
  const std::size_t newest = sized(std::size_t{20}, std::size_t{2}) * kFolders;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t folder = i % kFolders;
    seed.push_back(make_activity(rng, i, folder, i + newest >= count));
  }
  {
    std::string text;
    json::TextWriter w(text);
    write_activities_json(w, seed);
    if (!host::write_atomic(file, text)) return 1;
  }
  seed.clear();
  auto hub = std::make_shared<EventHub>(std::make_shared<NullEventSink>());
  ActivityStore store(hub);
  store.load_history(file);
  store.save_history();  // now the file is what a real save writes
  auto saved_text = *host::read_file(file).value();

  const int kRounds = sized(7, 1);
  // A whole save: copies cut under the lock, the text, the atomic write.
  double ours_save = median_ms(kRounds, [&] { store.save_history(); });

  Json tree = Json::parse(saved_text);
  auto plain_file = dir / "plain.json";
  double lib_save = median_ms(kRounds, [&] { (void)host::write_atomic(plain_file, tree.dump()); });
  tree = nullptr;

  double ours_load = median_ms(kRounds, [&] {
    ActivityStore fresh(hub);
    auto report = fresh.load_history(file);
    benchmark::DoNotOptimize(report);
  });
  double lib_load = median_ms(kRounds, [&] {
    auto text = *host::read_file(file).value();
    auto parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  });

  // Peak memory of one load, measured in a fresh process so no freed heap hides it.
  auto peak_of = [&](const char* mode) {
    long kib = -1;
    auto cmd = fmt::format("/proc/{}/exe {} '{}'", ::getpid(), mode, file.string());
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
      ::pclose(p);
    }
    return kib;
  };
  long ours_peak = peak_of("--peak-load");
  long lib_peak = peak_of("--peak-parse");

  std::printf("history.json: %zu activities, %.1f MiB\n", store.list_activities().size(),
              static_cast<double>(saved_text.size()) / (1 << 20));
  std::printf("%-38s %9s %9s %7s\n", "", "tevask", "library", "ratio");
  auto row = [](const char* what, double ours, double lib) {
    std::printf("%-38s %7.1fms %7.1fms %6.2fx\n", what, ours, lib, ours / lib);
  };
  row("save (copy, trim, text, atomic write)", ours_save, lib_save);
  row("load (read, strict parse, records)", ours_load, lib_load);
  std::printf("%-38s %7ldKiB %7ldKiB %6.2fx\n", "peak memory of a load", ours_peak, lib_peak,
              static_cast<double>(ours_peak) / static_cast<double>(lib_peak));
  std::printf("goal: save and load within 1.5x of the library\n");
  check(store.list_activities().size() == count, "the store did not hold every activity");
  check(ours_peak > 0 && lib_peak > 0, "the peak memory of a load could not be read");

  fs::remove_all(dir);
  bool within = ours_save <= 1.5 * lib_save && ours_load <= 1.5 * lib_load;
  return within || smoke() ? 0 : 2;
}
