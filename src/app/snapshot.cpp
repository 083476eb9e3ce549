/*
 * Builds the JSON texts that show the page the application's state. app_state_snapshot first
 * gathers copies of settings, providers, shells, sessions and activity texts into a Snapshot, then
 * writes them in one pass through the kSnapshotFields table. To keep that text small, most old
 * activities go in as summaries; folder_activities and activity_record supply the Tails form for
 * one folder or one activity. Gathering can also change the settings, because an unusable last
 * folder is replaced and saved on the way.
 */
#include "app/snapshot.hpp"

#include <algorithm>

#include "app/state.hpp"
#include "app/workspaces.hpp"
#include "base/json_record.hpp"
#include "base/runtime.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"

namespace tevask::app {
namespace {

using settings::Settings;
using P = json::Presence;

// The views refer to string literals, so an entry owns no text.
struct CatalogEntry {
  std::string_view id;
  std::string_view title;
  std::string_view description;
};

constexpr std::array<CatalogEntry, 3> kCatalog{{
    {"buscar_archivos_grandes", "Ver archivos grandes",
     "Encuentra los archivos que más espacio ocupan en la carpeta."},
    {"revisar_cambios_git", "Revisar cambios de Git",
     "Muestra qué has cambiado, qué está preparado y qué archivos son nuevos."},
    {"ver_scripts", "Ver scripts del proyecto",
     "Lista los scripts de package.json y permite ejecutarlos con confirmación."},
}};

constexpr std::array<json::Field<CatalogEntry>, 3> kCatalogFields{{
    json::written<&CatalogEntry::id>("id"),
    json::written<&CatalogEntry::title>("title"),
    json::written<&CatalogEntry::description>("description"),
}};

constexpr std::array<json::Field<platform::ShellOption>, 2> kShellFields{{
    json::written<&platform::ShellOption::id>("id"),
    json::written<&platform::ShellOption::name>("name"),
}};

// The open folder's activities that go in as cards, newest first: about what a window shows
// before it is scrolled. The page asks for the folder's whole records once it shows them.
constexpr std::size_t kShownCards = 20;

// Everything the snapshot shows, gathered before any of it is written.
struct Snapshot {
  Settings settings;
  // Empty when the settings hold no usable last folder; snapshot_activity_texts then has no folder
  // to pick cards for.
  std::optional<std::string> folder;
  std::vector<ai::ProviderDescriptor> providers;
  std::string shell;
  std::vector<std::string> activity_texts;  // compact JSON, in store order
  std::vector<sessions::Session> sessions;
  std::vector<sessions::SavedSession> saved_terminals;
  std::optional<std::string> shell_choice;
  std::vector<platform::ShellOption> shells;
};

// Callers must name T: a vector or array converts to the span only when T is given, as it cannot
// be deduced through the conversion.
template <class T, std::size_t N>
void write_list(json::Writer& w, std::span<const T> items,
                const std::array<json::Field<T>, N>& fields) {
  w.begin_array();
  for (const auto& item : items) json::write_record(w, item, fields);
  w.end_array();
}

// The member pointer is a template argument, so each setting gets its own plain function whose
// address fits in the constexpr field table.
template <auto M>
void write_setting(json::Writer& w, const Snapshot& s) {
  json::put(w, s.settings.*M);
}

// The same for enum settings: Name turns the value into the id text that the page reads.
template <auto M, auto Name>
void write_named_setting(json::Writer& w, const Snapshot& s) {
  json::detail::put_named<Name>(w, s.settings.*M);
}

// A member of the settings, written as the settings file writes it.
template <auto M>
constexpr json::Field<Snapshot> setting(std::string_view key) {
  return {key, P::Required, nullptr, &write_setting<M>, nullptr};
}
template <auto M, auto Name>
constexpr json::Field<Snapshot> named_setting(std::string_view key) {
  return {key, P::Required, nullptr, &write_named_setting<M, Name>, nullptr};
}

void write_platform(json::Writer& w, const Snapshot&) {
  w.string("linux");
}

void write_catalog(json::Writer& w, const Snapshot&) {
  write_list<CatalogEntry>(w, kCatalog, kCatalogFields);
}

// The cast is unchecked: calling this with a writer that is not a json::TextWriter is undefined
// behaviour.
void write_activities(json::Writer& w, const Snapshot& s) {
  // The snapshot is only ever written as text; the store's texts go in as they are.
  auto& text = static_cast<json::TextWriter&>(w);
  // Two brackets, plus each text and a comma. Texts of 10 and 20 bytes give 2 + 11 + 21 = 34, one
  // more than the 33 written, because the last text has no comma.
  std::size_t total = 2;
  for (const auto& t : s.activity_texts) total += t.size() + 1;
  text.reserve(total);
  text.begin_array();
  for (const auto& t : s.activity_texts) text.raw(t);
  text.end_array();
}

void write_shells(json::Writer& w, const Snapshot& s) {
  write_list<platform::ShellOption>(w, s.shells, kShellFields);
}

// Written only, in the order the page has always received it.
constexpr std::array<json::Field<Snapshot>, 26> kSnapshotFields{{
    setting<&Settings::onboarding_done>("onboardingDone"),
    named_setting<&Settings::active_provider, &ai::provider_id>("activeProvider"),
    json::written<&Snapshot::folder>("folder"),
    setting<&Settings::folders>("folders"),
    json::written<&Snapshot::providers>("providers"),
    {"platform", P::Required, nullptr, &write_platform, nullptr},
    json::written<&Snapshot::shell>("shell"),
    {"catalog", P::Required, nullptr, &write_catalog, nullptr},
    {"activities", P::Required, nullptr, &write_activities, nullptr},
    json::written<&Snapshot::sessions>("sessions"),
    json::written<&Snapshot::saved_terminals>("savedTerminals"),
    setting<&Settings::commands>("commands"),
    setting<&Settings::folder_meta>("folderMeta"),
    setting<&Settings::trusted_scripts>("trustedScripts"),
    setting<&Settings::share_command_names>("shareCommandNames"),
    setting<&Settings::share_project_context>("shareProjectContext"),
    named_setting<&Settings::ai_read_access, &settings::read_access_id>("aiReadAccess"),
    setting<&Settings::agent>("agent"),
    named_setting<&Settings::ai_autonomy, &settings::autonomy_id>("aiAutonomy"),
    setting<&Settings::autostart>("autostart"),
    setting<&Settings::favorites>("favorites"),
    setting<&Settings::recent_dirs>("recentDirs"),
    json::written<&Snapshot::shell_choice>("shellChoice"),
    {"shells", P::Required, nullptr, &write_shells, nullptr},
    setting<&Settings::session_look>("sessionLook"),
    setting<&Settings::restore_terminals>("restoreTerminals"),
}};

// The working copy of the settings with `lastFolder` repaired: when it is missing or unusable,
// the first usable entry of `folders` takes its place, unless another command changed it since.
Settings repaired_settings(AppState& state) {
  // The folder checks run on a copy, outside the update, so the value may change before the update
  // begins. That is why the update compares again.
  auto copy = state.settings->snapshot();
  if (copy.last_folder && usable_folder(*copy.last_folder, copy.folders)) return copy;
  auto chosen = std::find_if(copy.folders.begin(), copy.folders.end(),
                             [&](const auto& entry) { return usable_folder(entry, copy.folders); });
  // With no usable entry the old value stays in the settings, and app_state_snapshot leaves its
  // folder empty.
  if (chosen == copy.folders.end()) return copy;
  // What the decision was based on. If it was A and the pick is B, but another command has set C
  // by the time the update runs, the lambda returns early and C stays.
  auto seen = copy.last_folder;
  std::string pick = *chosen;
  bool changed = false;
  auto fresh = state.settings->update([&](Settings& s) {
    if (s.last_folder != seen) return;
    s.last_folder = pick;
    changed = true;
  });
  // Saves only a real repair, so an ordinary snapshot writes no file. The record returned is the
  // one update gave back, which includes changes made by others meanwhile.
  if (changed) state.settings->save();
  return fresh;
}

// The live sessions whose terminal has started, in the registry's order.
std::vector<sessions::Session> started_sessions(const AppState& state) {
  auto list = state.sessions->list_sessions();
  // An empty shell marks a session whose terminal has not started yet.
  std::erase_if(list, [](const sessions::Session& s) { return s.shell.empty(); });
  return list;
}

// The dormant terminals of the folders not restored yet in this run, without their screens.
std::vector<sessions::SavedSession> dormant_terminals(AppState& state) {
  auto restored = state.restores.restored();
  auto list = state.sessions->saved_sessions();
  std::erase_if(list, [&](const sessions::SavedSession& s) {
    return std::any_of(restored.begin(), restored.end(),
                       [&](const std::string& f) { return platform::same_folder(f, s.folder); });
  });
  // list is a copy, so clearing the screens here leaves the registry's saved ones as they are.
  for (auto& s : list) s.screen.clear();
  return list;
}

// Open means working or waiting for the user. A pending read request counts whatever the status
// says.
bool still_open(const activities::Activity& a) {
  using activities::ActivityStatus;
  return a.status == ActivityStatus::Interpreting || a.status == ActivityStatus::Running ||
         a.status == ActivityStatus::AwaitingConfirmation ||
         a.status == ActivityStatus::NeedsClarification || a.read_request.has_value();
}

// Bounded whatever the history holds: the open folder's newest cards and every activity still
// under way as collapsed cards, all others as summaries.
std::vector<std::string> snapshot_activity_texts(const activities::ActivityStore& store,
                                                 const std::optional<std::string>& folder) {
  using Form = activities::ActivityStore::TextForm;
  // Worked out once for the whole pass. Without a folder there is no key, so only activities still
  // under way become cards.
  const auto key = folder ? std::optional(platform::folder_key(*folder)) : std::nullopt;
  // Counts in the order the store visits, so which activities get the places depends on that
  // order. With 25 finished activities in the folder, the first 20 visited become cards and the
  // last 5 summaries; one still under way among those 5 would be a card too.
  std::size_t cards = 0;
  return store.activity_texts([&](const activities::Activity& a) {
    if (key && cards < kShownCards && platform::folder_key(a.folder) == *key) {
      ++cards;
      return Form::Card;
    }
    return still_open(a) ? Form::Card : Form::Summary;
  });
}

host::JsonText list_text(std::vector<std::string> texts) {
  host::JsonText out;
  // The same sum as in write_activities; with no texts it is just the two brackets of an empty
  // list.
  std::size_t total = 2;
  for (const auto& t : texts) total += t.size() + 1;
  out.text.reserve(total);
  json::TextWriter w(out.text);
  w.begin_array();
  for (const auto& t : texts) w.raw(t);
  w.end_array();
  return out;
}

}  // namespace

// Not limited by kShownCards: each activity of the folder goes in. A folder without activities
// gives an empty list, not an error.
host::JsonText folder_activities(const activities::ActivityStore& store, std::string_view folder) {
  using Form = activities::ActivityStore::TextForm;
  const auto key = platform::folder_key(folder);
  return list_text(store.activity_texts([&](const activities::Activity& a) {
    return platform::folder_key(a.folder) == key ? Form::Tails : Form::Skip;
  }));
}

// Looks through the whole store and skips all but the matching id. The result is the bare record,
// not a list, and an unknown id gives nullopt.
std::optional<host::JsonText> activity_record(const activities::ActivityStore& store,
                                              std::string_view id) {
  using Form = activities::ActivityStore::TextForm;
  auto texts = store.activity_texts(
      [&](const activities::Activity& a) { return a.id == id ? Form::Tails : Form::Skip; });
  if (texts.empty()) return std::nullopt;
  return host::JsonText{std::move(texts.front())};
}

// The settings come first because the folder, the shell choice and the activity cards are all
// derived from them.
host::JsonText app_state_snapshot(AppState& state) {
  Snapshot snap;
  snap.settings = repaired_settings(state);
  const auto& s = snap.settings;
  // Checked again because repaired_settings can return an unusable folder: when it found no
  // replacement, or when another command changed the value first.
  if (s.last_folder && usable_folder(*s.last_folder, s.folders)) snap.folder = s.last_folder;

  // One descriptor for each entry of ai::kProviders, in that order.
  snap.providers = runtime::blocking([&state] {
    std::vector<ai::ProviderDescriptor> list;
    for (auto p : ai::kProviders)
      list.push_back(
          ai::provider_descriptor(*state.settings, *state.keys, state.model_cache, *state.ai, p));
    return list;
  });

  snap.shell = platform::shell_display_name();
  snap.shells = platform::available_shells();
  // A saved choice that is not among the available shells is left out of the snapshot, while the
  // setting itself is kept.
  if (s.shell && std::any_of(snap.shells.begin(), snap.shells.end(),
                             [&](const platform::ShellOption& o) { return o.id == *s.shell; }))
    snap.shell_choice = s.shell;
  snap.sessions = started_sessions(state);
  snap.saved_terminals = dormant_terminals(state);
  // Must come after snap.folder is set; with an empty folder, finished activities would all go in
  // as summaries.
  snap.activity_texts = snapshot_activity_texts(*state.activities, snap.folder);

  host::JsonText text;
  // Has to be a TextWriter, since write_activities casts the writer back to that type.
  json::TextWriter w(text.text);
  json::write_record(w, snap, kSnapshotFields);
  return text;
}

}  // namespace tevask::app
