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
#include "atomic_file.hpp"

using namespace tevask;
using namespace tevask::activities;
namespace fs = std::filesystem;

namespace {

class NullSink final : public EngineEventSink {
 public:
  void emit(EngineEvent) override {}
};

// Terminal output as commands print it: listings, compiler lines with quotes and tabs, Spanish
// text, the odd escape sequence.
std::string output_of(std::mt19937& rng, std::size_t bytes) {
  static const char* lines[] = {
      "drwxr-xr-x  5 ana ana   4096 mar 12 10:41 src\n",
      "-rw-r--r--  1 ana ana  18234 mar 12 10:40 package-lock.json\n",
      "src/main.cpp:42:10: error: \"config.h\" no encontrado\n",
      "\tat Object.<anonymous> (/home/ana/proyecto/index.js:7:15)\n",
      "Compilando módulo de búsqueda… 73 %\n",
      "\x1b[32m✓\x1b[0m 128 pruebas superadas en 4,2 s\n",
      "npm WARN deprecated inflight@1.0.6: This module is not supported\n",
      "{\"level\":\"info\",\"msg\":\"listening\",\"port\":5173}\n",
  };
  std::string out;
  out.reserve(bytes + 80);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(lines) - 1);
  while (out.size() < bytes) out += lines[pick(rng)];
  out.resize(bytes);
  return out;
}

Activity make_activity(std::mt19937& rng, std::size_t i, std::size_t folder, bool newest) {
  Activity a;
  a.id = new_activity_id();
  a.folder = fmt::format("/home/ana/proyectos/p{}", folder);
  a.created_at = 1700000000000 + i * 1000;
  a.finished_at = a.created_at + 900;
  bool ai = i % 3 == 0;
  a.origin = ai ? Origin::ai(Provider::Claude, "claude-sonnet") : Origin::quick();
  if (ai) {
    a.prompt = "Instala las dependencias y arranca el servidor de desarrollo";
    a.agent.plan = {"Instalar dependencias", "Arrancar el servidor", "Comprobar la salida"};
    a.agent.step = 3;
    a.agent.calls = 4;
    a.agent.evidence = "El servidor responde en el puerto 5173.";
    DetailStep step;
    step.kind = StepKind::Ai;
    step.title = "Interpretación con Claude (claude-sonnet)";
    step.operation = "POST https://api.anthropic.com/v1/messages";
    step.params = {{"Proveedor", "Claude"},
                   {"Modelo", "claude-sonnet"},
                   {"Texto enviado", output_of(rng, 3000)},
                   {"Estado HTTP", "200"},
                   {"Resultado", "Propone un comando"}};
    step.output = output_of(rng, 1500);
    step.duration_ms = 2300;
    a.details = {step, step};
    a.attempts = {Attempt{Provider::Claude, "claude-sonnet", a.created_at + 500, true, {}}};
    a.reads = {{"Principio de «package.json»", true, output_of(rng, 2000)}};
  }
  a.action = Action::exec("npm install && npm run dev", "Instalar y arrancar");
  a.title = "Instalar y arrancar";
  a.status = ActivityStatus::Succeeded;
  a.message = "Listo.";
  // The engine keeps full outputs only on a folder's newest 20 activities with runs.
  std::size_t runs = newest ? 5 : 2;
  for (std::size_t r = 0; r < runs; ++r) {
    TermRun run;
    run.command = r % 2 ? "npm run dev" : "npm install";
    run.output = output_of(rng, newest ? 120000 : 8192);
    run.exit_code = 0;
    run.started_at = a.created_at + r * 100;
    run.duration_ms = 5400;
    run.cwd = a.folder;
    run.log = fmt::format("{}-{}.log", a.id, run.started_at);
    a.runs.push_back(std::move(run));
  }
  a.session = "term-1";
  a.session_number = 1;
  return a;
}

double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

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
    auto hub = std::make_shared<EventHub>(std::make_shared<NullSink>());
    ActivityStore fresh(hub);
    (void)fresh.load_history(file);
  } else {
    auto text = *read_file(file).value();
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
  for (std::size_t i = 0; i < kStoreLimit; ++i) {
    std::size_t folder = i % kFolders;
    bool newest = i >= kStoreLimit - 20 * kFolders;
    seed.push_back(make_activity(rng, i, folder, newest));
  }
  {
    std::string text;
    json::TextWriter w(text);
    write_activities_json(w, seed);
    if (!write_atomic(file, text)) return 1;
  }
  seed.clear();
  auto hub = std::make_shared<EventHub>(std::make_shared<NullSink>());
  ActivityStore store(hub);
  store.load_history(file);
  store.save_history();  // now the file is what a real save writes
  auto saved_text = *read_file(file).value();

  constexpr int kRounds = 7;
  // A whole save: copies cut under the lock, the text, the atomic write.
  double ours_save = median_ms(kRounds, [&] { store.save_history(); });

  Json tree = Json::parse(saved_text);
  auto plain_file = dir / "plain.json";
  double lib_save = median_ms(kRounds, [&] { (void)write_atomic(plain_file, tree.dump()); });
  tree = nullptr;

  double ours_load = median_ms(kRounds, [&] {
    ActivityStore fresh(hub);
    auto report = fresh.load_history(file);
    benchmark::DoNotOptimize(report);
  });
  double lib_load = median_ms(kRounds, [&] {
    auto text = *read_file(file).value();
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

  fs::remove_all(dir);
  bool within = ours_save <= 1.5 * lib_save && ours_load <= 1.5 * lib_load;
  return within ? 0 : 2;
}
