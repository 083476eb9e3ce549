// Start-up to the page's first contentful paint: the real program against a bare WebKitGTK
// window showing the same page files from memory, started alternately in one run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/assets.hpp"
#include "window_harness.hpp"

extern char** environ;

namespace {

constexpr int kRounds = 10;
constexpr double kGoal = 1.3;

double now_epoch_ms() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// When the page painted content, as epoch milliseconds, printed on stdout; then the window
// closes.
void report_first_paint() {
  bench::when_page_loaded([](WebKitWebView* view) {
    bench::run_in_page(view, R"js(
      return await new Promise((resolve) => {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries())
            if (e.name === "first-contentful-paint") resolve(performance.timeOrigin + e.startTime);
        }).observe({ type: "paint", buffered: true });
      });)js",
                       [view](std::string at) {
                         std::printf("%s\n", at.c_str());
                         std::fflush(stdout);
                         bench::close_window(view);
                       });
  });
}

// The baseline: a plain window and view on the default context, the page's files decoded into
// memory and served as they are, nothing else.
int bare_window(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static std::map<std::string, std::string> files;
  for (const auto& entry : tevask::assets::all())
    files.emplace(std::string(entry.path), tevask::assets::decode(entry).value_or(""));
  WebKitWebContext* web = webkit_web_context_get_default();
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
  GtkWidget* view = webkit_web_view_new_with_context(web);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  report_first_paint();
  gtk_main();
  return 0;
}

// Starts this program in `mode` and gives the milliseconds from the start to the first paint.
double start_once(const char* self, const char* mode) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* args[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  const double started = now_epoch_ms();
  if (posix_spawn(&pid, self, &actions, nullptr, args, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::strtod(text.c_str(), nullptr) - started;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--bare") return bare_window(argc, argv);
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
  // A private home, so neither program touches the user's data.
  auto home = std::filesystem::temp_directory_path() / ("tevask-bench-" + std::to_string(getpid()));
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    auto dir = home / var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  std::vector<double> bare, tevask;
  for (int round = 0; round <= kRounds; ++round) {
    // Alternate which goes first; the first round only warms the caches.
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = start_once(argv[0], "--bare");
      b = start_once(argv[0], "--tevask");
    } else {
      b = start_once(argv[0], "--tevask");
      a = start_once(argv[0], "--bare");
    }
    if (round == 0) continue;
    bare.push_back(a);
    tevask.push_back(b);
  }
  std::filesystem::remove_all(home);
  const double base = bench::percentile(bare, 0.5);
  const double ours = bench::percentile(tevask, 0.5);
  std::printf("start-up to first contentful paint, median of %d starts each\n", kRounds);
  std::printf("  bare WebKitGTK window: %7.1f ms (min %.1f, max %.1f)\n", base,
              bench::percentile(bare, 0), bench::percentile(bare, 1));
  std::printf("  Tevask:                %7.1f ms (min %.1f, max %.1f)\n", ours,
              bench::percentile(tevask, 0), bench::percentile(tevask, 1));
  std::printf("  ratio %.2f (goal <= %.1f): %s\n", ours / base, kGoal,
              ours / base <= kGoal ? "met" : "NOT met");
  return 0;
}
