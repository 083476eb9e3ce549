/*
 * Asks the desktop, through GIO and the session bus, to open an address or to show an item in its
 * folder. Revealing calls the file manager first and, when that call fails, hands the containing
 * folder to `open_with_default`. These calls block the calling thread.
 */
#include "host/desktop.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/file_uri.hpp"

namespace tevask::host {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// True means that the file manager answered without an error within 5000 ms, not that a window is
// visible.
bool show_items(const std::string& uri) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (bus == nullptr) return false;
  // The `^as` format reads strings up to a null pointer, hence the last element.
  const char* uris[] = {uri.c_str(), nullptr};
  // GLib wants the error pointer null before a call that may set it; `error` still owns any
  // earlier one.
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
  error.reset(raw);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

// The desktop's own text is in its language and names no next step: it goes to stderr, and the
// person reads what to do.
Result<void> open_with_default(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
  ErrorPtr error(raw);
  std::fprintf(stderr, "tevask: the desktop could not open %s: %s\n", uri.c_str(),
               error ? error->message : "no description");
  // Error codes are unique only within their domain, so both are compared.
  if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_SUPPORTED)
    return fail(
        "El escritorio no tiene ninguna aplicación para abrirlo. Elige una en las aplicaciones "
        "predeterminadas de los ajustes del escritorio y vuelve a probar.");
  return fail(
      "El escritorio no ha podido abrirlo. Comprueba que tienes una aplicación para abrirlo y "
      "vuelve a probar.");
}

Result<void> reveal_in_file_manager(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) return fail("La ruta no es válida.");
  // "/a/b/" names b, whose folder is /a.
  if (absolute.filename().empty() && absolute.has_relative_path())
    absolute = absolute.parent_path();
  if (show_items(file_uri(absolute.string()))) return {};
  // For "/a/b.txt" this opens "/a".
  return open_with_default(file_uri(absolute.parent_path().string()));
}

}  // namespace tevask::host
