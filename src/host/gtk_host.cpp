// The window host: one GtkApplication (single instance over D-Bus), one WebKitGTK window
// labelled "main" showing the embedded page, the bridge between page and core, and the desktop
// services. Only the main thread touches GTK or WebKit; other threads reach it through the
// outbox and post().
#include <fmt/format.h>
#include <glib-unix.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/overloaded.hpp"
#include "host/assets.hpp"
#include "host/bridge.hpp"
#include "host/data_dir.hpp"
#include "host/desktop.hpp"
#include "host/gate.hpp"
#include "host/gtk_host.hpp"
#include "host/input_order.hpp"
#include "host/outbox.hpp"

namespace tevask::host {
namespace {

// One script handed to the page carries at most about this much; the rest waits for the next.
constexpr std::size_t kBatchBudget = 1 << 20;

// The page tells the window of each key it takes, before any of its own handlers.
constexpr const char* kKeysHandler = "tevaskKeys";
constexpr const char* kKeysScript =
    "addEventListener('keydown', () => window.webkit.messageHandlers.tevaskKeys.postMessage(0), "
    "true);";
// A click waits for the keys before it this long at most: a key the page never reports (one
// the window kept for itself) must not hold the mouse back for longer.
constexpr guint kClickHoldLimitMs = 250;

// WebKit looks again at what lies under the pointer only when the pointer moves, so a tooltip
// outlives the control that owned it when that control goes away under a still pointer. The
// page says where the pointer is when the titled element under it leaves the document; the
// window then moves the pointer there again and the view finds what is under it now.
constexpr const char* kPointerHandler = "tevaskPointer";
constexpr const char* kPointerScript = R"((() => {
  let titled = null;
  let at = null;
  const watch = new MutationObserver(() => {
    if (!titled || titled.isConnected) return;
    titled = null;
    watch.disconnect();
    if (at) window.webkit.messageHandlers.tevaskPointer.postMessage(at);
  });
  addEventListener('mousemove', (e) => {
    // A held button is a drag, which a motion without it would end.
    at = e.buttons === 0 ? [e.clientX, e.clientY] : null;
    const owner = e.target instanceof Element ? e.target.closest('[title]') : null;
    if (owner === titled) return;
    titled = owner;
    watch.disconnect();
    if (titled) watch.observe(document, { childList: true, subtree: true });
  }, true);
})();)";

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using HeldEvent = std::unique_ptr<GdkEvent, EventFree>;
// What the window shows when the page's process died twice within a minute.
constexpr std::string_view kPageEndedTwice = R"(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Tevask</title>
<style>body{font:16px sans-serif;margin:15vh auto;max-width:32em;padding:0 1em}
button{font:inherit;padding:.5em 1.2em}</style></head>
<body><h1>La ventana ha dejado de funcionar</h1>
<p>La página de Tevask se cerró dos veces seguidas. Tus terminales y tu historial siguen
guardados.</p>
<button id="reload" onclick="location.href='tevask://localhost/'">Recargar</button>
</body></html>)";

class GtkHost final : public Host {
 public:
  GtkHost(int argc, char** argv) : argc_(argc), argv_(argv) {}

  Result<int> run(const AppContext& context, Callbacks callbacks) override {
    main_thread_ = std::this_thread::get_id();
    context_ = &context;
    callbacks_ = std::move(callbacks);
#ifdef TEVASK_AUTOMATION
    // WebKitWebDriver starts the program with this argument.
    for (int i = 1; i < argc_; ++i)
      if (std::string_view(argv_[i]) == "--automation") automation_ = true;
#endif
    const std::string id(context.identifier);
    // Checked before the application exists: once it registers as the first instance, GTK's
    // own start-up opens the display and ends the process with its own message if it cannot.
    if (auto usable = check_bus_and_display(id); !usable) return fail(std::move(usable.error()));
    g_set_application_name(std::string(context.product_name).c_str());
    // Single instance first: a later start hands over its arguments and working folder in
    // "command-line" and ends there, before any window, state or file exists in it.
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      std::string why = error != nullptr ? error->message : "";
      g_clear_error(&error);
      return fail(std::move(why));
    }
    int status = g_application_run(G_APPLICATION(app_), argc_, argv_);
    if (started_) callbacks_.run_event(*this, RunEvent::Exit);
    return status;
  }

  void emit(std::string event, Json payload) override {
    if (outbox_.event(event, payload)) schedule_drain();
  }

  void send(std::uint64_t channel, Json message) override {
    // The main thread drains the outbox, so it never waits for room in it.
    const bool may_wait = std::this_thread::get_id() != main_thread_;
    if (outbox_.channel(channel, std::move(message), may_wait)) schedule_drain();
  }

  bool has_room() override {
    return outbox_.has_room();
  }

  void post(std::function<void()> work) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void show_main_window() override {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }

#ifdef TEVASK_TEST_HOOKS
  bool test_seams() const override {
    return true;
  }
#endif

  Result<void> notify(const std::string& title, const std::string& body) override {
    if (app_ == nullptr || !g_application_get_is_registered(G_APPLICATION(app_)))
      return fail("No hay servicio de avisos del escritorio.");
    post([app = app_, title, body] {
      GNotification* notification = g_notification_new(title.c_str());
      g_notification_set_body(notification, body.c_str());
      g_application_send_notification(G_APPLICATION(app), nullptr, notification);
      g_object_unref(notification);
    });
    return {};
  }

  Result<void> open_uri(const std::string& uri) override {
    return open_with_default(uri);
  }
  Result<void> reveal(const std::string& path) override {
    return reveal_in_file_manager(path);
  }

 private:
  // The session bus carries the single instance; the display is needed unless this start only
  // hands its arguments to a running instance, which shows no window. Without a display that is
  // what is said first: a missing bus alone is not why no window appears.
  static Result<void> check_bus_and_display(const std::string& id) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    std::string no_bus;
    if (bus == nullptr) {
      no_bus = fmt::format("no hay bus de sesión: {}", error != nullptr ? error->message : "");
      g_clear_error(&error);
    }
    bool display = gtk_init_check(nullptr, nullptr) != FALSE;
    bool running = false;
    if (!display && bus != nullptr) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply != nullptr) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        running = owned != FALSE;
        g_variant_unref(reply);
      }
    }
    if (bus != nullptr) g_object_unref(bus);
    if (display || running) {
      if (no_bus.empty()) return {};
      return fail(std::move(no_bus));
    }
    // The name given with --display, else the one the environment names.
    const char* name = gdk_get_display_arg_name();
    for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"})
      if (name == nullptr || *name == '\0') name = std::getenv(var);
    std::string no_display =
        name == nullptr || *name == '\0'
            ? std::string("no hay pantalla: ni DISPLAY ni WAYLAND_DISPLAY dicen cuál usar")
            : fmt::format("no hay pantalla: no se pudo abrir «{}»", name);
    if (!no_bus.empty()) no_display += "; " + no_bus;
    return fail(std::move(no_display));
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const char* cwd = g_application_command_line_get_cwd(line);
    std::string folder = cwd != nullptr ? cwd : "";
    if (!self->started_) {
      self->started_ = true;
      self->start(std::move(args), std::move(folder));
    } else {
      self->callbacks_.second_instance(*self, std::move(args), std::move(folder));
    }
    return 0;
  }

  // The first start: the window, then the setup hook, then the ready event.
  void start(std::vector<std::string> args, std::string cwd) {
    make_window();
    callbacks_.setup(*this, std::move(args), std::move(cwd));
    callbacks_.run_event(*this, RunEvent::Ready);
    // Being asked to stop is the same as closing the window: the orderly exit runs.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      g_unix_signal_add(
          signal,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkHost*>(data);
            if (self->window_ != nullptr) gtk_window_close(GTK_WINDOW(self->window_));
            return G_SOURCE_CONTINUE;
          },
          this);
  }

  WebKitWebContext* make_web_context() {
    WebKitWebsiteDataManager* data = nullptr;
    if (auto dir = platform::data_dir()) {
      auto base = *dir / "webview";
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                             "base-cache-directory", (base / "cache").c_str(),
                                             nullptr);
    } else {
      std::fputs("tevask: no data folder; the page's storage lasts until exit\n", stderr);
      data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    gtk::set_cache_model(web);
    gtk::register_asset_scheme(web, *context_);
#ifdef TEVASK_AUTOMATION
    if (automation_) {
      webkit_web_context_set_automation_allowed(web, TRUE);
      g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), this);
    }
#endif
    return web;
  }

  void make_window() {
    WebKitWebContext* web = make_web_context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string own = std::string(kAppOrigin) + "/*";
    const char* allow[] = {own.c_str(), nullptr};
    // A script of the window in our own page, with the handler its messages go to.
    auto add_script = [&](const char* handler, const char* source, GCallback received) {
      g_signal_connect(content, (std::string("script-message-received::") + handler).c_str(),
                       received, this);
      webkit_user_content_manager_register_script_message_handler(content, handler);
      WebKitUserScript* script =
          webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    };
    const std::string bridge(bridge_script());
    add_script(std::string(kBridgeHandler).c_str(), bridge.c_str(), G_CALLBACK(on_script_message));
    add_script(kKeysHandler, kKeysScript, G_CALLBACK(on_key_seen));
    add_script(kPointerHandler, kPointerScript, G_CALLBACK(on_pointer_target_gone));

    WebKitSettings* settings = gtk::new_view_settings();

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                         "user-content-manager", content, "settings", settings,
                                         "is-controlled-by-automation", automation_, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    web_ = web;  // kept to the end: an automation session still answering needs it
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    // Before the view's own handlers: the keys it is given are counted, a click behind them held.
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_process_ended), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

    const WindowConfig& config = context_->main_window;
    window_ = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window_), std::string(config.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);
    gtk_widget_set_name(window_, std::string(config.label).c_str());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    set_icon(GTK_WINDOW(window_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    const std::string page = std::string(kAppOrigin) + "/";
    webkit_web_view_load_uri(view_, page.c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }

  // The app mark from the page's own files; without an SVG loader the window keeps the default.
  static void set_icon(GtkWindow* window) {
    const assets::Entry* entry = assets::find("/tevask.svg");
    if (entry == nullptr) return;
    auto svg = assets::decode(*entry);
    if (!svg) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (loader == nullptr) return;
    gdk_pixbuf_loader_set_size(loader, 64, 64);
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr);
    const bool read = gdk_pixbuf_loader_close(loader, nullptr) && written;
    if (GdkPixbuf* icon = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
      gtk_window_set_icon(window, icon);
    g_object_unref(loader);
  }

  // --- the order of keys and clicks ---

  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer data) {
    static_cast<GtkHost*>(data)->input_.key_given();
    return FALSE;
  }

  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (self->replaying_) return FALSE;
    if (!self->input_.hold(HeldEvent(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)))))
      return FALSE;
    if (self->hold_timer_ == 0)
      self->hold_timer_ = g_timeout_add(kClickHoldLimitMs, on_hold_limit, self);
    return TRUE;
  }

  static void on_key_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    self->hand_on(self->input_.key_seen());
  }

  static gboolean on_hold_limit(gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    self->hold_timer_ = 0;
    self->hand_on(self->input_.release());
    return G_SOURCE_REMOVE;
  }

  // Gives the view the buttons it was held back, in their order.
  void hand_on(std::vector<HeldEvent> events) {
    if (hold_timer_ != 0 && !input_.holding()) {
      g_source_remove(hold_timer_);
      hold_timer_ = 0;
    }
    if (events.empty() || view_ == nullptr) return;
    replaying_ = true;
    for (auto& event : events) gtk_widget_event(GTK_WIDGET(view_), event.get());
    replaying_ = false;
  }

  // --- the pointer's place, looked at again ---

  static void on_pointer_target_gone(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    GdkWindow* window =
        self->view_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(self->view_)) : nullptr;
    JSCValue* at = webkit_javascript_result_get_js_value(result);
    if (window == nullptr || !jsc_value_is_array(at)) return;
    auto coordinate = [at](guint index) {
      JSCValue* value = jsc_value_object_get_property_at_index(at, index);
      const double number = jsc_value_is_number(value) ? jsc_value_to_double(value) : -1;
      g_object_unref(value);
      return number;
    };
    // The page's place is in its own pixels; the view may be zoomed.
    const double zoom = webkit_web_view_get_zoom_level(self->view_);
    const double x = coordinate(0) * zoom;
    const double y = coordinate(1) * zoom;
    // Only a place inside the view: a value the page got wrong is no place to move to.
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(self->view_));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(self->view_));
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x >= width || y >= height)
      return;
    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    motion->motion.window = GDK_WINDOW(g_object_ref(window));
    motion->motion.send_event = TRUE;
    motion->motion.time = GDK_CURRENT_TIME;
    motion->motion.x = x;
    motion->motion.y = y;
    int root_x = 0;
    int root_y = 0;
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
    motion->motion.x_root = root_x;
    motion->motion.y_root = root_y;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    if (GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr)
      gdk_event_set_device(motion, pointer);
    HeldEvent again(motion);
    self->replaying_ = true;
    gtk_widget_event(GTK_WIDGET(self->view_), again.get());
    self->replaying_ = false;
  }

  // --- the bridge ---

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
    if (uri == nullptr || !is_app_uri(uri)) {
      std::fprintf(stderr, "tevask: ignored a message from %s\n", uri != nullptr ? uri : "no page");
      return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      std::fputs("tevask: dropped a message from the page: not a text\n", stderr);
      return;
    }
    char* text = jsc_value_to_string(value);
    PageMessage message = read_page_message(text);
    g_free(text);
    std::visit(Overloaded{
                   [](PageNoise& noise) {
                     std::fprintf(stderr, "tevask: dropped a message from the page: %s\n",
                                  noise.reason.c_str());
                   },
                   [self](PageRefusal& refusal) {
                     if (self->outbox_.answer(refusal.id, fail(std::move(refusal.error))))
                       self->schedule_drain();
                   },
                   [self](PageRequest& request) { self->dispatch(std::move(request)); },
               },
               message);
  }

  void dispatch(PageRequest request) {
    Responder responder(
        [this, id = request.id](Result<Json> result) {
          if (outbox_.answer(id, result)) schedule_drain();
        },
        [this, id = request.id](JsonText text) {
          if (outbox_.answer(id, text)) schedule_drain();
        });
    Call call{std::move(request.cmd), std::move(request.args), std::move(responder)};
    if (call.cmd.starts_with("plugin:")) {
      page_operation(std::move(call));
      return;
    }
#ifdef TEVASK_TEST_HOOKS
    if (call.cmd == "test_window_tooltip") {
      call.responder.answer(shown_tooltip());
      return;
    }
#endif
    // An unknown name leaves the call with us, unanswered.
    if (!callbacks_.invoke(std::move(call)))
      call.responder.answer(fail(command_not_found(call.cmd)));
  }

  // The shell operations the page may call; every other one is refused.
  void page_operation(Call call) {
    if (call.cmd == "plugin:dialog|open") {
      gtk::open_dialog(GTK_WINDOW(window_), call.args, std::move(call.responder));
    } else if (call.cmd == "plugin:window|set_theme") {
      // The page being replaced no longer chooses: its late call would be what the next page's
      // boot script reads as the desktop's choice.
      call.responder.answer(replacing_page_ ? Result<Json>(Json(nullptr))
                                            : gtk::set_window_theme(call.args));
    } else {
      call.responder.answer(fail(fmt::format("La página no tiene permiso para «{}».", call.cmd)));
    }
  }

#ifdef TEVASK_TEST_HOOKS
  // Test builds only: the tooltip the window shows now, with its text, or null.
  static Json shown_tooltip() {
    Json shown(nullptr);
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      auto* window = GTK_WINDOW(at->data);
      if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP ||
          !gtk_widget_get_mapped(GTK_WIDGET(window)))
        continue;
      std::string text;
      label_text(GTK_WIDGET(window), text);
      shown = Json{{"text", text}};
    }
    g_list_free(windows);
    return shown;
  }

  static void label_text(GtkWidget* widget, std::string& text) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
      text += gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = children; at != nullptr; at = at->next) label_text(GTK_WIDGET(at->data), text);
    g_list_free(children);
  }
#endif

  void schedule_drain() {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<GtkHost*>(data)->drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  // One batch at a time: the next is taken when the page has run this one, so whatever queues
  // up meanwhile travels together.
  void drain() {
    if (view_ == nullptr) {
      outbox_.close();
      return;
    }
    auto script = outbox_.take_script(kBatchBudget);
    if (!script) return;
    webkit_web_view_evaluate_javascript(view_, script->data(), static_cast<gssize>(script->size()),
                                        nullptr, nullptr, nullptr, on_delivered, this);
  }

  static void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      // Other failures only mean the page went away meanwhile.
      if (g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED))
        std::fprintf(stderr, "tevask: the page did not take a batch: %s\n", error->message);
      g_error_free(error);
    }
    static_cast<GtkHost*>(data)->drain();
  }

  // --- the access gate ---

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // Nothing is ever saved to disk from the page.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    NavigationRequest request{
        .uri = uri != nullptr ? uri : "",
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .with_modifier = link && (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    switch (decide(request)) {
      case Navigation::Allow:
        webkit_policy_decision_use(decision);
        return TRUE;
      case Navigation::OpenOutside:
        if (auto opened = open_with_default(std::string(request.uri)); !opened)
          std::fprintf(stderr, "tevask: could not open %s: %s\n", uri, opened.error().c_str());
        break;
      case Navigation::Refuse:
        std::fprintf(stderr, "tevask: refused a navigation to %s\n", uri != nullptr ? uri : "");
        break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // WebKit's prefers-color-scheme follows the frame's theme, so a page loaded while the last one
  // held the frame dark would take that for the desktop's choice: each load starts from the
  // desktop's, and the new page sets the frame again once it runs.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->replacing_page_ = true;
      (void)gtk::set_window_theme(Json(nullptr));
    } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
      // A load that failed finishes without committing, and leaves the page as it was.
      self->replacing_page_ = false;
    }
  }

  // The page's process died (a fault of the renderer, memory): the window would keep its last
  // frame and take no click or key. The page is loaded again and rebuilds from the core's state;
  // a second death within a minute shows a plain page instead, whose «Recargar» tries again, so
  // a page that cannot live does not reload in a loop.
  static void on_page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !std::exchange(self->ending_, false))
      return;
    const auto now = std::chrono::steady_clock::now();
    const bool again =
        self->last_page_end_ && now - *self->last_page_end_ < self->page_end_window();
    self->last_page_end_ = now;
    std::fprintf(stderr, "tevask: the page's process ended (%d); %s\n", static_cast<int>(reason),
                 again ? "showing the reload page" : "loading the page again");
    self->callbacks_.run_event(*self, RunEvent::PageReloaded);
    auto load = [self, again] {
      if (self->view_ == nullptr) return;
      const std::string page = std::string(kAppOrigin) + "/";
      if (again)
        webkit_web_view_load_html(self->view_, std::string(kPageEndedTwice).c_str(), page.c_str());
      else
        webkit_web_view_load_uri(self->view_, page.c_str());
    };
    const char* gate = self->test_seams() ? std::getenv("TEVASK_TEST_PAGE_RELOAD_GATE") : nullptr;
    if (gate == nullptr || *gate == '\0') {
      load();
      return;
    }
    // A test holds the new page until its new driver session is there to see all of it: opening
    // the FIFO for reading waits for its writer, off this thread.
    std::thread([self, path = std::string(gate), load] {
      { std::ifstream wait(path); }
      self->post(load);
    }).detach();
  }

  // How soon a second end counts as a page that cannot live; a test sets it, so that its two
  // ends are never too far apart on a slow machine.
  [[nodiscard]] std::chrono::milliseconds page_end_window() const {
    if (test_seams())
      if (const char* ms = std::getenv("TEVASK_TEST_PAGE_END_WINDOW_MS"); ms != nullptr && *ms)
        return std::chrono::milliseconds(std::strtoull(ms, nullptr, 10));
    return std::chrono::minutes(1);
  }

  // WebKit reports this ending as asked for by the program (TERMINATED_BY_API), which the watch
  // above otherwise leaves alone: the mark makes it count as the crash it stands for.
  void end_page_process_for_test() override {
    post([this] {
      if (view_ == nullptr) return;
      ending_ = true;
      webkit_web_view_terminate_web_process(view_);
    });
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no second window, ever
  }

  // Asked by the page or by automation; the window goes once that caller is done.
  static void on_view_close(WebKitWebView*, gpointer data) {
    g_idle_add(
        [](gpointer shell) -> gboolean {
          auto* self = static_cast<GtkHost*>(shell);
          if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
          return G_SOURCE_REMOVE;
        },
        data);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    self->callbacks_.run_event(*self, RunEvent::ExitRequested);
    return FALSE;  // closing always goes ahead
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->hold_timer_ != 0) g_source_remove(self->hold_timer_);
    self->hold_timer_ = 0;
    self->input_.release();
    self->outbox_.close();
  }

#ifdef TEVASK_AUTOMATION
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(self->context_->product_name).c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(std::string(self->context_->version).c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
  }

  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkHost*>(data)->view_;
  }
#endif

  int argc_;
  char** argv_;
  const AppContext* context_ = nullptr;
  Callbacks callbacks_;
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebContext* web_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool started_ = false;
  bool automation_ = false;
  InputOrder<HeldEvent> input_;
  guint hold_timer_ = 0;
  bool replaying_ = false;
  // Main thread only: the last time the page's process died, and a test's ending of it.
  std::optional<std::chrono::steady_clock::time_point> last_page_end_;
  bool ending_ = false;
  bool replacing_page_ = false;  // between a load's start and its commit or its end
  std::thread::id main_thread_;
  Outbox outbox_;
};

}  // namespace

namespace gtk {

WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

void set_cache_model(WebKitWebContext* web) {
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace gtk

std::unique_ptr<Host> make_window_host(int argc, char** argv) {
  return std::make_unique<GtkHost>(argc, argv);
}

}  // namespace tevask::host
