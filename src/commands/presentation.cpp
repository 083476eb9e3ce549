/*
 * Stores a folder's presentation data in the settings and relocates a pinned folder, answering
 * each request with the resulting data.
 */
#include "app/relocation.hpp"
#include "app/state.hpp"
#include "commands/preferences.hpp"
#include "engine/preferences.hpp"
#include "settings/records.hpp"

namespace tevask::commands {
namespace {

using Mode = Dispatcher::Mode;

Result<Json> set_folder_meta(CommandContext& ctx, std::string folder, settings::FolderMeta meta) {
  auto cleaned = engine::clean_folder_meta(meta);
  // Invalid data is turned away before the settings are touched.
  if (!cleaned) return fail(std::move(cleaned.error()));
  Result<void> stored;
  // The update's return value is the settings copy, so the callback reports its own failure
  // through stored. Saving happens only after that check, and the answer comes from the copy,
  // which already includes this change.
  auto copy = ctx.state->settings->update([&](settings::Settings& s) {
    stored = engine::store_folder_meta(s, folder, std::move(*cleaned));
  });
  if (!stored) return fail(std::move(stored.error()));
  ctx.state->settings->save();
  return settings::to_json(copy.folder_meta);
}

Result<Json> relocate_folder(CommandContext& ctx, std::string folder, std::string to) {
  auto moved = app::relocate_pinned_folder(*ctx.state, folder, to);
  if (!moved) return fail(std::move(moved.error()));
  return app::to_json(*moved);
}

}  // namespace

void register_presentation(Dispatcher& d) {
  d.add<std::string, settings::FolderMeta>("set_folder_meta", Mode::Task, {"folder", "meta"},
                                           set_folder_meta);
  d.add<std::string, std::string>("relocate_folder", Mode::Task, {"folder", "to"}, relocate_folder);
}

}  // namespace tevask::commands
