/*
 * Moves a pinned folder entry to another path and renames the settings that refer to it by the old
 * text. relocate_pinned_folder checks the destination, lets relocate_in_settings edit the record
 * within one update, and saves. Only then do activities and sessions follow, using the text the
 * settings settled on.
 */
#include "app/relocation.hpp"

#include <algorithm>

#include "app/state.hpp"
#include "base/text.hpp"
#include "platform/folders.hpp"

namespace tevask::app {

using platform::same_folder;

Result<std::string> relocate_in_settings(settings::Settings& s, std::string_view folder,
                                         const std::string& to) {
  auto is_old = [&](std::string_view entry) { return same_folder(entry, folder); };
  if (std::ranges::none_of(s.folders, is_old)) return fail("Esa carpeta no está anclada.");

  // Everything below is renamed to target, not to the parameter, because the two can be spelled
  // differently.
  std::string target = to;
  auto pinned = std::ranges::find_if(
      s.folders, [&](const std::string& e) { return platform::same_folder_expanded(e, to); });
  if (pinned != s.folders.end()) {
    if (platform::is_absolute(text::trim(folder)))
      return fail("Esa carpeta ya está en la barra lateral.");
    // A relative entry of an older version merges into the one that already points there.
    target = *pinned;
    std::erase_if(s.folders, is_old);
  } else {
    for (auto& entry : s.folders)
      if (is_old(entry)) entry = target;
  }

  auto meta = std::ranges::find_if(s.folder_meta, [&](const auto& m) { return is_old(m.first); });
  if (meta != s.folder_meta.end()) {
    // Moved out first, since erase destroys the entry. A presentation the target already has wins,
    // and the old one is then dropped.
    auto taken = std::move(meta->second);
    s.folder_meta.erase(meta);
    bool has_own = std::ranges::any_of(s.folder_meta,
                                       [&](const auto& m) { return same_folder(m.first, target); });
    if (!has_own) s.folder_meta.insert_or_assign(target, std::move(taken));
  }

  for (auto& command : s.commands) {
    // Rebuilt in order without repeats: if a moves to b, the list a, b becomes just b.
    std::vector<std::string> kept;
    for (auto& f : command.folders) {
      std::string moved = is_old(f) ? target : std::move(f);
      if (std::ranges::none_of(kept, [&](const std::string& k) { return same_folder(k, moved); }))
        kept.push_back(std::move(moved));
    }
    command.folders = std::move(kept);
  }

  // Scripts with equal name and folder after the move collapse into the first one.
  std::vector<settings::TrustedScript> scripts;
  for (auto& script : s.trusted_scripts) {
    if (is_old(script.folder)) script.folder = target;
    bool twin = std::ranges::any_of(scripts, [&](const settings::TrustedScript& k) {
      return k.name == script.name && same_folder(k.folder, script.folder);
    });
    if (!twin) scripts.push_back(std::move(script));
  }
  s.trusted_scripts = std::move(scripts);

  s.last_folder = target;
  return target;
}

Result<FolderListResult> relocate_pinned_folder(AppState& state, std::string_view folder,
                                                std::string_view to) {
  auto checked = platform::check_folder(to);
  if (!checked) return fail(std::move(checked.error()));

  // Carries the outcome out of the lambda, as update returns the settings instead. Both refusals
  // in relocate_in_settings come before its first edit, so a refused record is unchanged.
  Result<std::string> target = fail("");
  auto copy = state.settings->update(
      [&](settings::Settings& s) { target = relocate_in_settings(s, folder, *checked); });
  if (!target) return fail(std::move(target.error()));
  state.settings->save();

  state.activities->relocate_activities(folder, *target);
  relocate_folder_sessions(state, folder, *target);
  return FolderListResult{.folder = *target, .folders = std::move(copy.folders)};
}

void relocate_folder_sessions(AppState& state, std::string_view folder, const std::string& to) {
  state.sessions->relocate_folder(folder, to);
}

}  // namespace tevask::app
