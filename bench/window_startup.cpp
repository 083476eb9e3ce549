// Start-up to the page's first contentful paint, to "ready" (the first snapshot rendered) and the
// memory once settled: the real program, on an empty profile and on one with 3,000 activities
// and 10 saved terminals, against a bare WebKitGTK window with the same WebKit settings showing
// the same page files from memory, started in turn in one run. The bare window has no core, so its
// page settles on its load-error screen: that is its "ready", the same script having run to its
// end.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "activities/history.hpp"
#include "base/ids.hpp"
#include "base/json_writer.hpp"
#include "fixtures.hpp"
#include "host/assets.hpp"
#include "host/files.hpp"
#include "host/gtk_host.hpp"
#include "profile.hpp"
#include "sessions/registry.hpp"
#include "smoke.hpp"
#include "window_harness.hpp"

namespace {

const int kRounds = tevask::bench::sized(10, 1);
constexpr double kGoal = 1.3;
constexpr double kReadyGoal = 2.0;
constexpr double kMemoryGoal = 2.0;

double now_epoch_ms() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// When the page painted content and when it rendered its first snapshot (or its load error), as
// epoch milliseconds, printed on stdout; the window stays until SIGTERM closes it (the program's
// own window closes on it by itself).
void report_first_paint() {
  bench::when_page_loaded([](WebKitWebView* view) {
    bench::run_in_page(view, R"js(
      const at = (name, type) => new Promise((resolve) => {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries())
            if (name.includes(e.name)) resolve(performance.timeOrigin + e.startTime);
        }).observe({ type, buffered: true });
      });
      const [paint, ready] = await Promise.all([
        at(["first-contentful-paint"], "paint"),
        at(["tevask:ready", "tevask:load-error"], "mark"),
      ]);
      return [paint, ready];)js",
                       [](std::string at) {
                         std::printf("%s\n", at.c_str());
                         std::fflush(stdout);
                       });
  });
}

// The baseline: a plain window and view with the program's WebKit settings, the page's files
// decoded into memory and served as they are, nothing else.
int bare_window(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static std::map<std::string, std::string> files;
  for (const auto& entry : tevask::assets::all())
    files.emplace(std::string(entry.path), tevask::assets::decode(entry).value_or(""));
  WebKitWebContext* web = webkit_web_context_new();
  tevask::host::gtk::set_cache_model(web);
  webkit_web_context_register_uri_scheme(
      web, "bare",
      [](WebKitURISchemeRequest* request, gpointer) {
        std::string path = webkit_uri_scheme_request_get_path(request);
        if (path == "/") path = "/index.html";
        auto it = files.find(path);
        if (it == files.end()) {
          GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
          webkit_uri_scheme_request_finish_error(request, error);
          g_error_free(error);
          return;
        }
        GInputStream* stream = g_memory_input_stream_new_from_data(
            it->second.data(), static_cast<gssize>(it->second.size()), nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(it->second.size()),
                                         std::string(tevask::assets::content_type(path)).c_str());
        g_object_unref(stream);
      },
      nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(web), "bare");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
  WebKitSettings* settings = tevask::host::gtk::new_view_settings();
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  report_first_paint();
  bench::close_on_term();
  gtk_main();
  return 0;
}

struct Times {
  double paint = 0;
  double ready = 0;
  long memory_kib = 0;  // once settled after ready
};

// Starts this program in `mode` and gives the milliseconds from the start to the first paint
// and to ready, and the memory it holds once settled.
Times start_once(const char* self, const char* mode) {
  const double started = now_epoch_ms();
  auto child = bench::start_self(self, {mode});
  std::string text = bench::read_output(child, "]");
  // Let the processes settle after the first drawing before looking at them.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long memory = bench::usage_of(child.pid).total;
  kill(child.pid, SIGTERM);
  bench::finish(child);
  // The page answers with a JSON pair: [paint, ready].
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  char* rest = nullptr;
  const double paint = std::strtod(text.c_str(), &rest);
  const double ready = std::strtod(rest, nullptr);
  return {paint - started, ready - started, memory};
}

// A profile at the stores' sizes: 3,000 activities over ten workspaces, ten saved terminals with
// their screens, the first workspace current.
void fill_profile(const std::filesystem::path& data_home) {
  using namespace tevask;
  using namespace tevask::bench;
  auto dir = data_home / "com.tevask.terminal";
  std::mt19937 rng(7);
  constexpr std::size_t kFolders = 10;
  auto ids = write_profile(dir, kFolders, rng, true);
  std::vector<sessions::SavedSession> saved;
  for (std::uint32_t n = 1; n <= 10; ++n)
    saved.push_back({uuid_v4().value(), ids[(n - 1) % kFolders], n, std::nullopt,
                     fmt::format("/home/ana/proyectos/p{}", (n - 1) % kFolders), n,
                     output_of(rng, 60000)});
  (void)host::write_atomic(dir / "sessions.json", sessions::serialize_saved_sessions(saved));
}

void print_row(const char* name, const std::vector<double>& v, const char* unit = "ms") {
  std::printf("  %-30s %7.1f %s (min %.1f, max %.1f)\n", name, bench::percentile(v, 0.5), unit,
              bench::percentile(v, 0), bench::percentile(v, 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--bare") return bare_window(argc, argv);
  // Writes the full profile's data folder into DIR and stops, for looking at it by hand.
  if (argc > 2 && std::string_view(argv[1]) == "--fill") {
    fill_profile(argv[2]);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--tevask") {
    report_first_paint();
    char* rest[] = {argv[0], nullptr};
    tevask::run(tevask::host::make_window_host(1, rest));
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fputs("bench_window_startup needs a display (xvfb-run -a dbus-run-session -- …)\n",
               stderr);
    return 1;
  }
  const auto root =
      std::filesystem::temp_directory_path() / ("tevask-bench-" + std::to_string(getpid()));
  const auto empty = root / "empty";
  const auto full = root / "full";
  fill_profile(full / "XDG_DATA_HOME");
  struct Kind {
    const char* mode;
    std::filesystem::path home;
    std::vector<double> paint, ready, memory;
  };
  std::vector<Kind> kinds = {{"--bare", empty, {}, {}, {}},
                             {"--tevask", empty, {}, {}, {}},
                             {"--tevask", full, {}, {}, {}}};
  for (int round = 0; round <= kRounds; ++round) {
    // Turn the order each round; the first round only warms the caches.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      auto& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
      bench::use_home(kind.home);
      const Times t = start_once(argv[0], kind.mode);
      if (round == 0) continue;
      tevask::bench::check(t.paint > 0 && t.ready > 0 && t.memory_kib > 0,
                           "a start reported no paint, no ready or no memory");
      kind.paint.push_back(t.paint);
      kind.ready.push_back(t.ready);
      kind.memory.push_back(static_cast<double>(t.memory_kib) / 1024);
    }
  }
  std::filesystem::remove_all(root);
  const double base_paint = bench::percentile(kinds[0].paint, 0.5);
  const double base_ready = bench::percentile(kinds[0].ready, 0.5);
  auto verdict = [](double ratio, double goal) { return ratio <= goal ? "met" : "NOT met"; };
  std::printf("start-up, median of %d starts each\n", kRounds);
  std::printf(" to first contentful paint\n");
  print_row("bare WebKitGTK window:", kinds[0].paint);
  print_row("Tevask, empty profile:", kinds[1].paint);
  print_row("Tevask, 3,000 activities:", kinds[2].paint);
  std::printf(" to ready (first snapshot rendered)\n");
  print_row("bare WebKitGTK window:", kinds[0].ready);
  print_row("Tevask, empty profile:", kinds[1].ready);
  print_row("Tevask, 3,000 activities:", kinds[2].ready);
  std::printf(" memory once settled (proportional set size with the WebKit processes, MiB)\n");
  print_row("bare WebKitGTK window:", kinds[0].memory, "MiB");
  print_row("Tevask, empty profile:", kinds[1].memory, "MiB");
  print_row("Tevask, 3,000 activities:", kinds[2].memory, "MiB");
  const double base_memory = bench::percentile(kinds[0].memory, 0.5);
  for (std::size_t k = 1; k < kinds.size(); ++k) {
    const double paint = bench::percentile(kinds[k].paint, 0.5) / base_paint;
    const double ready = bench::percentile(kinds[k].ready, 0.5) / base_ready;
    const double memory = bench::percentile(kinds[k].memory, 0.5) / base_memory;
    std::printf(
        "  %s: first paint ratio %.2f (goal <= %.1f): %s; ready ratio %.2f (goal <= %.1f): %s; "
        "memory ratio %.2f (goal <= %.1f): %s\n",
        k == 1 ? "empty profile" : "3,000 activities", paint, kGoal, verdict(paint, kGoal), ready,
        kReadyGoal, verdict(ready, kReadyGoal), memory, kMemoryGoal, verdict(memory, kMemoryGoal));
  }
  return 0;
}
