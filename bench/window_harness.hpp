// What the window benchmarks share: the program assembled as start-up assembles it (with extra
// commands), a hook that finds its web view once the page has loaded, and page scripts whose
// results come back as JSON text. Run them with a display and a private session bus:
//   xvfb-run -a dbus-run-session -- build/bench/bench/bench_window_…
#pragma once

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "commands/dispatcher.hpp"
#include "host/app_context.hpp"
#include "host/host.hpp"
#include "platform/programs.hpp"
#include "run.hpp"
#include "stats.hpp"

extern char** environ;

namespace bench {

inline WebKitWebView* find_view() {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

// Calls `ready` once, when the program's view has finished loading its page.
inline void when_page_loaded(std::function<void(WebKitWebView*)> ready) {
  struct Probe {
    std::function<void(WebKitWebView*)> ready;
    bool fired = false;
  };
  auto* probe = new Probe{std::move(ready)};
  g_timeout_add(
      2,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        WebKitWebView* view = find_view();
        if (view == nullptr) return G_SOURCE_CONTINUE;
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer d) {
                           auto* pr = static_cast<Probe*>(d);
                           if (event != WEBKIT_LOAD_FINISHED || pr->fired) return;
                           pr->fired = true;
                           pr->ready(v);
                         }),
                         p);
        return G_SOURCE_REMOVE;
      },
      probe);
}

// Runs `body` (the body of an async function) in the page; `done` gets its result as JSON.
inline void run_in_page(WebKitWebView* view, const std::string& body,
                        std::function<void(std::string)> done) {
  auto* callback = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> cb(
            static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::fprintf(stderr, "bench: page script failed: %s\n", error->message);
          g_error_free(error);
          (*cb)("null");
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        (*cb)(json != nullptr ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      callback);
}

inline void close_window(WebKitWebView* view) {
  gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
}

// Private folders for the program's home, data, cache and configuration under `home`, so no
// benchmark touches the user's own.
inline void use_home(const std::filesystem::path& home) {
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    auto dir = home / var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
}

// The window program as start-up assembles it, with `extra` commands beside the real ones, on a
// fresh profile of its own. Ends the process.
[[noreturn]] inline void run_window_app(int argc, char** argv,
                                        const std::function<void(tevask::Dispatcher&)>& extra) {
  static char pattern[] = "/tmp/tevask-bench-window-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::exit(1);
  use_home(pattern);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
  });
  tevask::run(tevask::host::make_window_host(argc, argv), extra);
}

// This program started again with `args` (its mode), its standard output on a pipe.
struct SelfChild {
  pid_t pid = 0;
  int out = -1;
};
inline SelfChild start_self(const char* self, std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv{const_cast<char*>(self)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  SelfChild child;
  if (posix_spawn(&child.pid, self, &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  child.out = out[0];
  return child;
}
// What the child wrote, up to the first `until` (to its end when `until` is empty).
inline std::string read_output(const SelfChild& child, std::string_view until = {}) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (until.empty() || text.find(until) == std::string::npos) &&
                  (n = read(child.out, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}
// Reads what is left, so the child never blocks on a full pipe, then waits for its exit.
inline void finish(const SelfChild& child) {
  char buffer[256];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) {
  }
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
}

using tevask::bench::percentile;

// --- memory: the proportional set size of a window program and its WebKit processes ---

// Both windows close on SIGTERM the way a person closes them, so they end in order.
inline void close_on_term() {
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        if (WebKitWebView* view = find_view(); view != nullptr) {
          GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
          if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

inline std::map<int, int> parents() {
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

inline std::string comm_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

inline long pss_kib(int pid) {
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
inline Usage usage_of(int root) {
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

inline void print_usage(const char* name, const Usage& u) {
  std::printf("  %-44s %8.1f MiB:", name, static_cast<double>(u.total) / 1024);
  std::map<std::string, long> by_name;
  for (const auto& [n, kib] : u.parts) by_name[n] += kib;
  for (const auto& [n, kib] : by_name)
    std::printf(" %s %.1f", n.c_str(), static_cast<double>(kib) / 1024);
  std::printf("\n");
}

}  // namespace bench
