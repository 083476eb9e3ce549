// The page's two shell operations: the native picker and the frame's theme.
#include <memory>
#include <optional>
#include <string>

#include "host/gtk_host.hpp"

namespace tevask::host::gtk {
namespace {

struct DialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// Missing or null options give a picker for one file with the fallback title; anything else goes
// through the reader, and an error from it becomes the page's answer in open_dialog.
Result<DialogOptions> read_options(const Json& args) {
  const Json* options = args.is_object() && args.contains("options") ? &args["options"] : nullptr;
  if (options == nullptr || options->is_null()) return DialogOptions{};
  json::ObjectReader r(*options);
  DialogOptions o;
  o.directory = r.get_or<bool>("directory", false);
  o.multiple = r.get_or<bool>("multiple", false);
  o.title = r.opt<std::string>("title");
  o.default_path = r.opt<std::string>("defaultPath");
  return r.finish(std::move(o));
}

// Carries the request from open_dialog, which returns while the picker is still showing, to
// on_response, which answers it.
struct Pending {
  Responder responder;
  bool multiple;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the object open_dialog allocated, so it is freed however the picker ends.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Null stays the answer when the user cancels or no path comes back.
  Json answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f != nullptr; f = f->next) paths.push_back(static_cast<char*>(f->data));
    // The chooser gives the caller both the list and its strings, so both are freed once the paths
    // are read.
    g_slist_free_full(files, g_free);
    // The answer's shape follows the option, not the number picked: one file "/a" gives ["/a"]
    // with multiple on and "/a" with it off.
    if (pending->multiple)
      answer = std::move(paths);
    else if (!paths.empty())
      answer = paths[0];
  }
  // GTK holds no reference of its own to a native chooser; the one from its creation keeps it
  // alive until here.
  g_object_unref(dialog);
  pending->responder.answer(std::move(answer));
}

}  // namespace

void open_dialog(GtkWindow* parent, const Json& args, Responder responder) {
  auto options = read_options(args);
  if (!options) {
    responder.answer(fail(std::move(options.error())));
    return;
  }
  const char* fallback = options->directory ? "Elegir una carpeta" : "Elegir un archivo";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options->title ? options->title->c_str() : fallback, parent,
      options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "Abrir", "Cancelar");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options->multiple);
  if (options->default_path)
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options->default_path->c_str());
  auto* pending = new Pending{std::move(responder), options->multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Result<Json> set_window_theme(const Json& args) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return Json(nullptr);
  // What the desktop asked for before the page chose, so null can give it back.
  static const gboolean system_choice = [settings] {
    // Runs only on the first call that finds settings: later calls read a property this function
    // has already overwritten.
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
  }();
  const Json* theme = args.is_object() && args.contains("theme") ? &args["theme"] : nullptr;
  gboolean dark = system_choice;
  // A missing theme counts as null; an unknown value returns before the property is set, leaving
  // the frame as it was.
  if (theme != nullptr && !theme->is_null()) {
    if (*theme == "dark")
      dark = TRUE;
    else if (*theme == "light")
      dark = FALSE;
    else
      return fail("El tema de la ventana debe ser «light», «dark» o null.");
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return Json(nullptr);
}

}  // namespace tevask::host::gtk
