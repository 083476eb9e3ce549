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

#include "window_harness.hpp"

namespace {

constexpr int kRounds = 3;
constexpr double kGoal = 1.3;
constexpr int kLines = 5200;  // a little over the scrollback, so it is full

// Both windows close on SIGTERM the way a person closes them, so they end in order.
void close_on_term() {
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        if (WebKitWebView* view = bench::find_view(); view != nullptr) {
          GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
          if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void say_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

int bare_window(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) say_ready();
                   }),
                   nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Tevask</p>", "about:blank");
  gtk_widget_show_all(window);
  close_on_term();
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
      const prompt = (c) => !!c.querySelector(".xterm-rows")?.textContent.trim();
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
      await until(() => cards().every((c) => c.querySelector(".xterm-rows").textContent.includes("fin-42")));
      await new Promise((r) => setTimeout(r, 1000));
      return true;)js",
                       [](std::string) { say_ready(); });
  });
  close_on_term();
  char* args[] = {argv[0], argv[2], nullptr};
  tevask::run(tevask::host::make_window_host(2, args));
}

std::map<int, int> parents() {
  std::map<int, int> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …: the name may hold spaces and parentheses, so read after the last
    // ")".
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    out[std::stoi(name)] = ppid;
  }
  return out;
}

std::string comm_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

long pss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return 0;
}

struct Usage {
  long total = 0;
  std::vector<std::pair<std::string, long>> parts;
};

// The program and every descendant but its shells (and what they run).
Usage usage_of(int root) {
  const auto ppid = parents();
  std::set<int> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : ppid)
      if (tree.contains(parent) && !tree.contains(pid)) {
        const std::string name = comm_of(pid);
        if (name == "bash" || name == "zsh" || name == "sh") continue;
        grew = tree.insert(pid).second || grew;
      }
  }
  Usage u;
  for (int pid : tree) {
    const long kib = pss_kib(pid);
    u.total += kib;
    u.parts.emplace_back(comm_of(pid), kib);
  }
  return u;
}

Usage measure(const char* self, std::vector<std::string> args) {
  auto child = bench::start_self(self, std::move(args));
  (void)bench::read_output(child, "ready");
  // Let the processes settle after the last drawing before looking at them.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Usage u = usage_of(child.pid);
  kill(child.pid, SIGTERM);
  bench::finish(child);
  return u;
}

void use_home(const std::filesystem::path& home) {
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    auto dir = home / var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
}

void print(const char* name, const Usage& u) {
  std::printf("  %-44s %8.1f MiB:", name, static_cast<double>(u.total) / 1024);
  std::map<std::string, long> by_name;
  for (const auto& [n, kib] : u.parts) by_name[n] += kib;
  for (const auto& [n, kib] : by_name)
    std::printf(" %s %.1f", n.c_str(), static_cast<double>(kib) / 1024);
  std::printf("\n");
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
    use_home(root / ("bare" + std::to_string(round)));
    const Usage bare = measure(argv[0], {"--bare"});
    use_home(root / ("empty" + std::to_string(round)));
    const Usage empty = measure(argv[0], {"--tevask", folder.string(), "0"});
    use_home(root / ("tevask" + std::to_string(round)));
    const Usage full = measure(argv[0], {"--tevask", folder.string(), std::to_string(kLines)});
    print("bare WebKitGTK window, one-line page:", bare);
    print("Tevask, full page, two empty terminals:", empty);
    print("Tevask, full page, two terminals of 5,000 lines:", full);
    ratios.push_back(static_cast<double>(full.total) / static_cast<double>(bare.total));
    std::printf("  ratio %.2f\n", ratios.back());
  }
  std::filesystem::remove_all(root);
  const double ratio = bench::percentile(ratios, 0.5);
  std::printf("median ratio %.2f (goal <= %.1f): %s\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
