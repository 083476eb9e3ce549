/*
 * Turns what the page sends into changes of the stored settings record. Buttons and presentations
 * go through two steps: `check_saved_command` and `clean_folder_meta` build a cleaned copy without
 * touching the record, then `store_saved_command` and `store_folder_meta` put that copy in its
 * list. The other edits change their list in one call. Folders are matched through the platform's
 * comparison, not as text, so two spellings of one folder count as one entry. At the end stands
 * the decoder that reads a button's input from JSON.
 */
#include "settings/edits.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/folders.hpp"

namespace tevask::settings {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The match is exact, so "Nord" is not "nord". An unset value and an unlisted one both come back
// unset, and the caller cannot tell them apart.
std::optional<std::string> keep_if_listed(std::span<const std::string_view> names,
                                          const std::optional<std::string>& value) {
  if (value && std::ranges::find(names, std::string_view(*value)) != names.end()) return value;
  return std::nullopt;
}

// Takes 1 to 60 characters, each a letter, a digit, a space, "-" or "_". "Fira Code" passes;
// "Fira, monospace" fails on its comma, and text that does not decode as UTF-8 fails as a whole.
bool font_name_allowed(std::string_view font) {
  auto n = text::char_count(font);
  if (n < 1 || n > 60) return false;
  auto points = utf8::code_points(font);
  if (!points) return false;
  return std::ranges::all_of(*points, [](char32_t c) {
    return c == U' ' || c == U'-' || c == U'_' || text::is_alphanumeric(c);
  });
}

}  // namespace

settings::SessionLook clean_session_look(const settings::SessionLook& look) {
  settings::SessionLook out;
  out.theme = keep_if_listed(kSessionThemes, look.theme);
  if (look.mono_font) {
    auto font = text::trim(*look.mono_font);
    if (font_name_allowed(font)) out.mono_font = std::string(font);
  }
  // A size out of range is dropped, not pulled to the nearest limit: 9 and 21 both end up unset,
  // while 10 and 20 stay.
  if (look.font_size && *look.font_size >= 10 && *look.font_size <= 20)
    out.font_size = look.font_size;
  return out;
}

void change_favorite(settings::Settings& s, std::string_view dir, bool on) {
  auto trimmed = text::trim(dir);
  // The removal comes first and does not depend on `on`, so adding a favourite again moves it to
  // the end instead of listing it twice.
  std::erase_if(s.favorites, [&](const std::string& entry) {
    return platform::same_folder_canonical(entry, trimmed);
  });
  // With an error code the disk check does not throw: a path that cannot be examined counts as no
  // folder and is not added.
  std::error_code ec;
  if (on && !trimmed.empty() && std::filesystem::is_directory(std::filesystem::path(trimmed), ec))
    s.favorites.emplace_back(trimmed);
}

void change_autostart(settings::Settings& s, std::string_view folder, std::string_view command,
                      bool on) {
  auto trimmed = text::trim(command);
  // Only the incoming command is trimmed; the stored one must equal the result exactly.
  std::erase_if(s.autostart, [&](const settings::AutostartCommand& a) {
    return a.command == trimmed && platform::same_folder(a.folder, folder);
  });
  if (on && !trimmed.empty())
    s.autostart.push_back({.folder = std::string(folder), .command = std::string(trimmed)});
}

void untrust_script(settings::Settings& s, std::string_view folder, std::string_view name) {
  std::erase_if(s.trusted_scripts, [&](const settings::TrustedScript& t) {
    return t.name == name && platform::same_folder(t.folder, folder);
  });
}

Result<CheckedCommand> check_saved_command(const SavedCommandInput& input,
                                           Result<std::string> command) {
  CheckedCommand out;
  out.id = input.id;
  out.confirm = input.confirm;
  auto title = text::trim(input.title);
  if (title.empty()) return fail("Ponle un nombre al comando.");
  if (text::char_count(title) > kMaxCommandTitleChars)
    return fail("El nombre es demasiado largo (máximo 60 caracteres).");
  out.title = std::string(title);
  // A blank command gets the button's own wording, not the one of an empty terminal command.
  if (text::trim(input.command).empty()) return fail("Escribe el comando o pídeselo a la IA.");
  // The refusal was ready on entry but waits until here, so a missing title or a blank command is
  // reported first.
  if (!command) return fail(std::move(command.error()));
  out.command = std::move(*command);
  out.icon = listed(kCommandIcons, input.icon) ? input.icon : "terminal";

  // Blank entries are skipped, while one bad folder refuses the whole button. Comparison uses the
  // checked form, and of two spellings of one folder the first is kept.
  auto add = [&](std::string_view entry) -> Result<void> {
    if (text::trim(entry).empty()) return {};
    auto checked = platform::check_folder(entry);
    if (!checked) return fail(std::move(checked.error()));
    bool known = std::ranges::any_of(out.folders, [&](const std::string& kept) {
      return platform::same_folder(kept, *checked);
    });
    if (!known) out.folders.push_back(std::move(*checked));
    return {};
  };
  for (const auto& entry : input.folders)
    if (auto r = add(entry); !r) return fail(std::move(r.error()));
  if (input.folder)
    if (auto r = add(*input.folder); !r) return fail(std::move(r.error()));
  // Counted after duplicates are gone: 201 entries of which two name the same folder make 200 and
  // pass.
  if (out.folders.size() > kMaxCommandFolders) return fail("Demasiadas carpetas para un comando.");
  return out;
}

Result<void> store_saved_command(settings::Settings& s, CheckedCommand checked, std::string new_id,
                                 std::uint64_t created_at) {
  if (!checked.id) {
    s.commands.push_back({.id = std::move(new_id),
                          .title = std::move(checked.title),
                          .command = std::move(checked.command),
                          .icon = std::move(checked.icon),
                          .created_at = created_at,
                          .folders = std::move(checked.folders),
                          .confirm = checked.confirm,
                          .folder = std::nullopt});
    return {};
  }
  // The button is looked up again when storing, since the check before it never saw the list. An
  // edit keeps the button's place, id and creation time; `new_id` and `created_at` go unused.
  auto it = std::ranges::find(s.commands, *checked.id, &settings::SavedCommand::id);
  if (it == s.commands.end()) return fail("Ese comando ya no existe.");
  it->title = std::move(checked.title);
  it->command = std::move(checked.command);
  it->icon = std::move(checked.icon);
  it->folders = std::move(checked.folders);
  it->confirm = checked.confirm;
  // The checked list now holds every folder of the button, so the older single one must not linger
  // beside it.
  it->folder.reset();
  return {};
}

void move_saved_command(settings::Settings& s, std::string_view id, std::int32_t delta) {
  auto it = std::ranges::find(s.commands, id, &settings::SavedCommand::id);
  if (it == s.commands.end()) return;
  auto from = static_cast<std::int64_t>(it - s.commands.begin());
  auto last = static_cast<std::int64_t>(s.commands.size()) - 1;
  // The sum saturates at the 32-bit limits, then lands inside the list.
  auto to = std::clamp<std::int64_t>(from + delta, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
  // `last` is at least 0 because a button was found. In a list of four, moving index 2 by -5 gives
  // -3 and lands at 0; moving index 1 by 9 gives 10 and lands at 3.
  to = std::clamp<std::int64_t>(to, 0, last);
  auto moved = std::move(*it);
  s.commands.erase(it);
  // `to` is the final index, counted once the button is out. Moving B by 1 in A B C D leaves A C
  // D, and inserting at 2 gives A C B D. For the last place `to` equals the shortened size, which
  // is a valid insert position.
  s.commands.insert(s.commands.begin() + to, std::move(moved));
}

void delete_saved_command(settings::Settings& s, std::string_view id) {
  std::erase_if(s.commands, [&](const settings::SavedCommand& c) { return c.id == id; });
}

// Unknown names are dropped silently, but an alias over the limit or a directory that fails its
// check refuses the whole presentation. A blank alias or directory means unset.
Result<settings::FolderMeta> clean_folder_meta(const settings::FolderMeta& meta) {
  settings::FolderMeta out;
  out.theme = keep_if_listed(kFolderThemes, meta.theme);
  if (meta.alias) {
    auto alias = text::trim(*meta.alias);
    if (text::char_count(alias) > kMaxAliasChars)
      return fail("El nombre es demasiado largo (máximo 40 caracteres).");
    if (!alias.empty()) out.alias = std::string(alias);
  }
  out.color = keep_if_listed(kFolderColors, meta.color);
  if (meta.icon != "terminal") out.icon = keep_if_listed(kFolderIcons, meta.icon);
  if (meta.dir && !text::trim(*meta.dir).empty()) {
    auto dir = platform::check_folder(*meta.dir);
    if (!dir) return fail(std::move(dir.error()));
    out.dir = std::move(*dir);
  }
  return out;
}

Result<void> store_folder_meta(settings::Settings& s, std::string_view folder,
                               settings::FolderMeta cleaned) {
  auto entry = std::ranges::find_if(
      s.folders, [&](const std::string& e) { return platform::same_folder(e, folder); });
  if (entry == s.folders.end()) return fail("Esa carpeta no está anclada.");
  // The listed spelling becomes the map key, not the caller's. The reference stays valid because
  // `s.folders` is not changed below.
  const std::string& key = *entry;

  // Copied out before the erase below destroys it. A workspace sent without a directory also gets
  // this one back.
  std::optional<std::string> old_dir;
  for (const auto& [k, m] : s.folder_meta)
    if (platform::same_folder(k, key)) {
      old_dir = m.dir;
      break;
    }
  // Only a workspace starts in a directory of its own; a plain folder keeps what it had.
  if (!(platform::is_workspace_id(key) && cleaned.dir)) cleaned.dir = std::move(old_dir);

  // Drops the entries under every spelling of the folder, so one at most remains. A presentation
  // with nothing set is not stored again, which is how clearing all its members removes it.
  std::erase_if(s.folder_meta,
                [&](const auto& item) { return platform::same_folder(item.first, key); });
  if (cleaned.alias || cleaned.color || cleaned.theme || cleaned.dir || cleaned.icon)
    s.folder_meta.insert_or_assign(key, std::move(cleaned));
  return {};
}

}  // namespace tevask::settings

namespace tevask::json {

namespace {

using settings::SavedCommandInput;

// An input only: the page's form of a button, never written back.
constexpr std::array<Field<SavedCommandInput>, 7> kSavedCommandInputFields{{
    read_only<&SavedCommandInput::id>("id", Presence::Nullable),
    read_only<&SavedCommandInput::title>("title", Presence::Required),
    read_only<&SavedCommandInput::command>("command", Presence::Required),
    read_only<&SavedCommandInput::icon>("icon", Presence::Required),
    read_only<&SavedCommandInput::folders>("folders", Presence::Defaulted),
    read_only<&SavedCommandInput::folder>("folder", Presence::Nullable),
    read_only<&SavedCommandInput::confirm>("confirm", Presence::Defaulted),
}};

}  // namespace

Result<SavedCommandInput> Codec<SavedCommandInput>::decode(const Json& v) {
  // `v` is const, so the record is read from a copy and the caller's tree stays as it was.
  Json copy = v;
  return read_record(copy, SavedCommandInput{}, kSavedCommandInputFields,
                     {.name = "SavedCommandInput", .repeats = Repeats::Refused});
}

}  // namespace tevask::json
