/*
 * Carries out the sidebar's folder and workspace commands through the app layer and converts its
 * results to JSON. Opening, pinning, creating and relocating can fail and pass the error on;
 * unpinning, moving and deleting have no error path here. Commands that may open or close
 * terminals are registered as blocking, the others as tasks.
 */
#include "commands/workspaces.hpp"

#include "app/relocation.hpp"
#include "app/state.hpp"
#include "app/workspaces.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

Result<Json> open_folder(CommandContext& c, std::string folder) {
  auto r = app::open_folder(*c.state, folder);
  if (!r) return fail(std::move(r.error()));
  return app::to_json(*r);
}

Result<Json> pin_folder(CommandContext& c, std::string folder) {
  auto r = app::pin_folder(*c.state, folder);
  if (!r) return fail(std::move(r.error()));
  return Json(*r);
}

Result<Json> unpin_folder(CommandContext& c, std::string folder) {
  // Removal must come before the snapshot below, so that `last_folder` is read from the settings
  // as the removal left them. The remaining folders come from the call itself.
  auto left = app::remove_folder(*c.state, folder);
  return app::to_json(
      app::FolderListResult{c.state->settings->snapshot().last_folder, std::move(left)});
}

// `delta` is signed, so one command serves both directions; its bounds are left to the app layer.
Result<Json> move_folder(CommandContext& c, std::string folder, std::int32_t delta) {
  return Json(app::move_folder(*c.state, folder, delta));
}

// Directory and name may each be absent and are passed on that way, so the app layer decides what
// to fill in.
Result<Json> create_workspace(CommandContext& c, std::optional<std::string> dir,
                              std::optional<std::string> name) {
  auto r = app::add_workspace(*c.state, dir, name);
  if (!r) return fail(std::move(r.error()));
  return app::to_json(*r);
}

Result<Json> open_dir(CommandContext& c, std::string dir) {
  auto r = app::workspace_for_dir(*c.state, dir);
  if (!r) return fail(std::move(r.error()));
  return app::to_json(*r);
}

// Whatever the app layer returns is answered as a success.
Result<Json> delete_workspace(CommandContext& c, std::string folder) {
  return app::to_json(app::delete_workspace(*c.state, folder));
}

Result<Json> relocate_folder(CommandContext& c, std::string folder, std::string to) {
  auto moved = app::relocate_pinned_folder(*c.state, folder, to);
  if (!moved) return fail(std::move(moved.error()));
  return app::to_json(*moved);
}

}  // namespace

void register_workspaces(Dispatcher& d) {
  d.add("open_folder", Pool::Task, {"folder"}, open_folder);
  d.add("pin_folder", Pool::Task, {"folder"}, pin_folder);
  // These open or close terminals, which waits for shells.
  d.add("unpin_folder", Pool::Blocking, {"folder"}, unpin_folder);
  d.add("move_folder", Pool::Task, {"folder", "delta"}, move_folder);
  d.add("create_workspace", Pool::Blocking, {"dir", "name"}, create_workspace);
  d.add("open_dir", Pool::Blocking, {"dir"}, open_dir);
  d.add("delete_workspace", Pool::Blocking, {"folder"}, delete_workspace);
  d.add("relocate_folder", Pool::Task, {"folder", "to"}, relocate_folder);
}

}  // namespace tevask::commands
