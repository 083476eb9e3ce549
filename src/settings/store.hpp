// The one live settings record of the run. Readers take copies; a change is made under the
// settings lock and then written whole by an atomic save. Lock order: the save lock, then the
// settings lock; neither is held while the file is written.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "host/save_report.hpp"
#include "settings/records.hpp"

namespace tevask::settings {

class SettingsStore {
 public:
  // Without a path nothing is ever written; changes live in memory until exit.
  SettingsStore(std::optional<std::filesystem::path> path, Settings initial)
      : path_(std::move(path)), settings_(std::move(initial)) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  [[nodiscard]] Settings snapshot() const {
    std::lock_guard lock(settings_lock_);
    return settings_;
  }

  // Applies `change(Settings&)` under the settings lock and gives a copy of the changed record.
  // The change must not call back into the store. One that throws ends the program: a half-made
  // change must never be seen.
  template <class F>
  requires std::is_invocable_v<F&, Settings&> Settings update(F&& change)
  noexcept {
    std::lock_guard lock(settings_lock_);
    change(settings_);
    return settings_;
  }

  // Writes the current record to the file. A failure leaves the file as it was, changes no
  // command's result and is said through `save_report` (once until a save works again). True
  // when the file now holds the record (false also when the store has no file).
  bool save();

  [[nodiscard]] const std::optional<std::filesystem::path>& path() const { return path_; }
  [[nodiscard]] host::SaveReport& save_report() { return report_; }

 private:
  const std::optional<std::filesystem::path> path_;
  mutable std::mutex settings_lock_;
  Settings settings_;
  std::mutex save_lock_;  // guards no data: one writer of the file at a time
  host::SaveReport report_{"settings.json"};
};

// What start-up gets from the data folder: the record and where the store may save it.
struct LoadedSettings {
  Settings settings;
  std::optional<std::filesystem::path> path;
  // The file did not parse: where its text was kept, or none when no copy could be made.
  bool damaged = false;
  std::optional<std::filesystem::path> kept_aside;
};

// Reads `settings.json` of `data_dir`. A missing file gives the default record. A file that
// does not parse (invalid UTF-8 included) is copied aside first: to "settings.json.bak" once,
// to a further backup with a unique name when that exists already; the default record follows.
// When the file cannot be read, or its copy cannot be written, the path is left out so this run
// never overwrites it.
[[nodiscard]] LoadedSettings load_settings(const std::optional<std::filesystem::path>& data_dir);

// The repairs of a freshly read record: the older one-folder limit of saved commands merged
// into `folders`, folder themes equal to the terminal theme cleared, and `lastFolder` listed
// when `folders` is empty.
void normalise_settings(Settings& s);

}  // namespace tevask::settings
