// What the window benchmarks share: the program assembled as start-up assembles it (with extra
// commands), a hook that finds its web view once the page has loaded, and page scripts whose
// results come back as JSON text. Run them with a display and a private session bus:
//   xvfb-run -a dbus-run-session -- build/bench/bench/bench_window_…
#pragma once

#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "commands/dispatcher.hpp"
#include "host/app_context.hpp"
#include "host/host.hpp"
#include "platform/programs.hpp"
#include "run.hpp"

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

// The window program as start-up assembles it, with `extra` commands beside the real ones.
inline int run_window_app(int argc, char** argv,
                          const std::function<void(tevask::Dispatcher&)>& extra) {
  using namespace tevask;
  (void)platform::path_cache();
  auto shell = host::make_window_host(argc, argv);
  auto dispatcher = std::make_shared<Dispatcher>(*shell);
  register_commands(*dispatcher);
  extra(*dispatcher);
  host::Callbacks callbacks;
  callbacks.invoke = [dispatcher](host::Call&& call) {
    return dispatcher->dispatch(std::move(call));
  };
  callbacks.setup = [dispatcher](host::Host&, std::vector<std::string>, std::string) {
    dispatcher->set_state(std::make_shared<AppState>());
  };
  callbacks.second_instance = [](host::Host&, std::vector<std::string>, std::string) {};
  callbacks.run_event = [](host::Host&, host::RunEvent) {};
  auto status = shell->run(build_app_context(), std::move(callbacks));
  if (!status) std::fprintf(stderr, "no se pudo iniciar Tevask: %s\n", status.error().c_str());
  return status.value_or(101);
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

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
