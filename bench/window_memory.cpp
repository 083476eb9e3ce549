// Memory of the window: the proportional set size of the program and its WebKit processes (its
// shells left out) with the full page and two terminals side by side, each holding 5,000 lines of
// scrollback, against a bare WebKitGTK window showing a one-line page, both started in turn by
// this program in one run. Goal: at most 1.3× the bare window.
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --
//   build/bench/bench/bench_window_memory
#include <glib-unix.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/gtk_host.hpp"
#include "smoke.hpp"
#include "window_harness.hpp"

namespace {

const int kRounds = tevask::bench::sized(3, 1);
constexpr double kGoal = 1.3;
const int kLines = tevask::bench::sized(5200, 200);  // a little over the scrollback: it is full

void say_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

// The same WebKit settings as the program's window: its view settings, its context's cache model
// and the same environment (a variable such as WEBKIT_DISABLE_COMPOSITING_MODE reaches both).
int bare_window(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
  WebKitWebContext* web = webkit_web_context_new();
  tevask::host::gtk::set_cache_model(web);
  WebKitSettings* settings = tevask::host::gtk::new_view_settings();
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) say_ready();
                   }),
                   nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Tevask</p>", "about:blank");
  gtk_widget_show_all(window);
  bench::close_on_term();
  gtk_main();
  return 0;
}

// The real program on the folder of argv[2]: once its page shows the folder's terminal, a second
// one is paired beside it (Ctrl+D) and both print their lines; ready when both have drawn the end.
[[noreturn]] void tevask_window(char** argv) {
  static int lines = std::atoi(argv[3]);
  bench::when_page_loaded([](WebKitWebView* view) {
    bench::run_in_page(view,
                       R"js(
      const until = async (probe) => {
        for (;;) {
          const v = probe();
          if (v) return v;
          await new Promise((r) => setTimeout(r, 50));
        }
      };
      const cards = () => [...document.querySelectorAll(".term-card")];
      const text = (c) => (window.__TEVASK_SCREEN__?.rows(c) ?? []).join("");
      const prompt = (c) => !!text(c).trim();
      await until(() => cards().length === 1 && prompt(cards()[0]));
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "d", ctrlKey: true, bubbles: true }));
      await until(() => cards().length === 2 && cards().every((c) => !c.hidden && prompt(c)));
      const lines = )js" + std::to_string(lines) +
                           R"js(;
      for (const c of cards())
        await window.__TEVASK__.invoke("term_write", {
          id: c.dataset.terminal,
          data: `seq -f 'línea %05g del historial: texto de relleno que llena casi toda la fila' 1 ${lines}; echo fin-$((40+2))\r`,
        });
      await until(() => cards().every((c) => text(c).includes("fin-42")));
      await new Promise((r) => setTimeout(r, 1000));
      return true;)js",
                       [](std::string) { say_ready(); });
  });
  char* args[] = {argv[0], argv[2], nullptr};
  tevask::run(tevask::host::make_window_host(2, args));
}

bench::Usage measure(const char* self, std::vector<std::string> args) {
  auto child = bench::start_self(self, std::move(args));
  (void)bench::read_output(child, "ready");
  // Let the processes settle after the last drawing before looking at them.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  bench::Usage u = bench::usage_of(child.pid);
  kill(child.pid, SIGTERM);
  bench::finish(child);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--bare") return bare_window(argc, argv);
  if (argc > 3 && std::string_view(argv[1]) == "--tevask") tevask_window(argv);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fputs("bench_window_memory needs a display (xvfb-run -a dbus-run-session -- …)\n", stderr);
    return 1;
  }
  const auto root =
      std::filesystem::temp_directory_path() / ("tevask-bench-mem-" + std::to_string(getpid()));
  const auto folder = root / "proyecto";
  std::filesystem::create_directories(folder);
  setenv("SHELL", "/bin/bash", 1);
  std::vector<double> ratios;
  std::printf("memory (proportional set size) of the window and its WebKit processes\n");
  for (int round = 0; round < kRounds; ++round) {
    bench::use_home(root / ("bare" + std::to_string(round)));
    const bench::Usage bare = measure(argv[0], {"--bare"});
    bench::use_home(root / ("empty" + std::to_string(round)));
    const bench::Usage empty = measure(argv[0], {"--tevask", folder.string(), "0"});
    bench::use_home(root / ("tevask" + std::to_string(round)));
    const bench::Usage full =
        measure(argv[0], {"--tevask", folder.string(), std::to_string(kLines)});
    bench::print_usage("bare WebKitGTK window, one-line page:", bare);
    bench::print_usage("Tevask, full page, two empty terminals:", empty);
    bench::print_usage("Tevask, full page, two terminals of 5,000 lines:", full);
    ratios.push_back(static_cast<double>(full.total) / static_cast<double>(bare.total));
    std::printf("  ratio %.2f\n", ratios.back());
  }
  std::filesystem::remove_all(root);
  const double ratio = bench::percentile(ratios, 0.5);
  std::printf("median ratio %.2f (goal <= %.1f): %s\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
