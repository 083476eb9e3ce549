// Pieces of the window host shared by its source files. GTK and WebKit types stay here, out of
// the core's headers.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/json.hpp"
#include "host/app_context.hpp"
#include "host/host.hpp"

namespace tevask::host::gtk {

// The web view's settings and the context's cache model as the window has them (hardware
// acceleration stays WebKit's default); the memory benchmark gives its bare window the same.
[[nodiscard]] WebKitSettings* new_view_settings();
void set_cache_model(WebKitWebContext* web);

// Serves the asset table on the app's scheme, every answer carrying the page's security policy.
void register_asset_scheme(WebKitWebContext* web, const AppContext& app);

// "plugin:dialog|open" {options: {directory, multiple, title, defaultPath}}: a native picker,
// answered with the chosen path (a list when `multiple`), or null when cancelled.
void open_dialog(GtkWindow* parent, const Json& args, Responder responder);

// "plugin:window|set_theme" {theme: "light" | "dark" | null}: the native frame's theme; null
// follows the system again.
[[nodiscard]] Result<Json> set_window_theme(const Json& args);

}  // namespace tevask::host::gtk
