/*
 * Hands page requests over to the desktop and lists folders for the page. Each handler checks or
 * shortens its argument, calls a host, platform or listing helper, and turns a failure into a
 * message for the user. A success answers null, except for the listing, which is itself the
 * answer. The handlers share no state, so their calls need no particular order.
 */
#include "commands/desktop.hpp"

#include <filesystem>
#include <system_error>

#include "base/file_uri.hpp"
#include "base/text.hpp"
#include "host/dir.hpp"
#include "platform/dir_listing.hpp"
#include "platform/local_url.hpp"

namespace tevask::commands {
namespace {

namespace fs = std::filesystem;
using Pool = Dispatcher::Pool;

Result<Json> list_dir(CommandContext&, std::string path) {
  auto listing = dirs::list_dir(path);
  if (!listing) return fail(std::move(listing.error()));
  return dirs::to_json(*listing);
}

Result<Json> notify(CommandContext& ctx, std::string title, std::string body) {
  // Overlong text is cut rather than refused: the title at 120 and the body at 300, before the
  // host sees either.
  auto shown = ctx.host.notify(std::string(text::first_chars(title, 120)),
                               std::string(text::first_chars(body, 300)));
  if (!shown) return fail(std::move(shown.error()));
  return Json(nullptr);
}

Result<Json> open_local_url(CommandContext& ctx, std::string url) {
  // What gets opened is the address local_address returns, not the page's own text; no value from
  // it means the request is refused.
  auto address = platform::local_address(url);
  if (!address) return fail("Solo se pueden abrir direcciones de este equipo (localhost).");
  if (auto opened = ctx.host.open_uri(*address); !opened)
    return fail("No se pudo abrir el navegador. " + opened.error());
  return Json(nullptr);
}

// A folder is opened; anything else is shown in the folder that holds it, never opened itself.
Result<Json> reveal(host::Host& host, const std::string& path) {
  // A std::string can hold a NUL, but system calls stop reading a path there, so the check and the
  // opening could concern a shorter path than the one given.
  if (path.find('\0') != std::string::npos) return fail("Ese archivo ya no existe.");
  // Links are followed, so a link to a folder counts as a folder and is opened, not shown inside
  // its parent.
  auto st = host::stat_path(path, host::Links::Follow);
  if (!st) return fail("Ese archivo ya no existe.");
  bool folder = st->type == host::EntryType::Directory;
  std::string_view prefix =
      folder ? "No se pudo abrir la carpeta. " : "No se pudo abrir la ubicación. ";
  std::error_code ec;
  // A relative path is resolved against the process's working directory. The normal form is worked
  // out from the text alone, so "/a/./b" becomes "/a/b" without touching the disk.
  auto absolute = fs::absolute(path, ec);
  if (ec) return fail(std::string(prefix) + "La ruta no es válida.");
  Result<void> done;
  if (folder) {
    done = host.open_uri(file_uri(absolute.lexically_normal().string()));
  } else {
    done = host.reveal(absolute.lexically_normal().string());
  }
  if (!done) return fail(std::string(prefix) + done.error());
  return Json(nullptr);
}

Result<Json> reveal_path(CommandContext& ctx, std::string path) {
  return reveal(ctx.host, path);
}

}  // namespace

void register_desktop(Dispatcher& d) {
  d.add("list_dir", Pool::Blocking, {"path"}, list_dir);
  d.add("notify", Pool::Task, {"title", "body"}, notify);
  d.add("open_local_url", Pool::Task, {"url"}, open_local_url);
  // The file manager answers over the session bus, or does not.
  d.add("reveal_path", Pool::Waiting, {"path"}, reveal_path);
}

}  // namespace tevask::commands
