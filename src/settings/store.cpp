/*
 * Loads the settings record at start-up, brings older records to the present shape and saves the
 * live one. The path that load_settings returns decides whether a store built with it can write:
 * without one, save returns false at once. A save serialises a snapshot, so changes may go on
 * while the file is being written.
 */
#include "settings/store.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "host/files.hpp"

namespace tevask::settings {

namespace fs = std::filesystem;

bool SettingsStore::save() {
  if (!path_) return false;
  std::lock_guard save(save_lock_);
  // Taken after save_lock_, so a save that had to wait writes the newest record; a snapshot taken
  // before the wait could overwrite a newer one.
  auto text = snapshot().serialize();
  // write_atomic's errors name the file and the system's reason, never the content.
  auto written = host::write_atomic(*path_, text);
  report_.note(written);
  return written.has_value();
}

LoadedSettings load_settings(const std::optional<fs::path>& data_dir) {
  if (!data_dir) return {};
  auto path = *data_dir / "settings.json";
  auto read = host::read_file(path);
  if (!read) {
    fmt::print(stderr, "tevask: {}; using default settings for this run\n", read.error());
    return {};
  }
  if (!read->has_value()) return {Settings{}, path, false, std::nullopt};
  auto parsed = Settings::deserialize(**read);
  if (parsed) return {std::move(*parsed), path, false, std::nullopt};
  auto kept = host::keep_damaged(path, **read, "json.bak");
  if (!kept) {
    fmt::print(stderr,
               "tevask: {} does not parse and could not be copied aside ({}); it is "
               "left as it is for this run\n",
               path.string(), kept.error());
    return {Settings{}, std::nullopt, true, std::nullopt};
  }
  fmt::print(stderr, "tevask: {} does not parse; its text was kept in {}\n", path.string(),
             kept->string());
  return {Settings{}, path, true, *kept};
}

void normalise_settings(Settings& s) {
  for (auto& command : s.commands) {
    // Emptying the old field makes the merge repeatable: a second pass finds nothing to move.
    auto older = std::exchange(command.folder, std::nullopt);
    if (!older) continue;
    if (std::find(command.folders.begin(), command.folders.end(), *older) == command.folders.end())
      command.folders.push_back(std::move(*older));
  }
  if (s.session_look.theme)
    for (auto& [id, meta] : s.folder_meta)
      if (meta.theme == s.session_look.theme) meta.theme.reset();
  if (s.folders.empty() && s.last_folder) s.folders.push_back(*s.last_folder);
}

}  // namespace tevask::settings
