#include "commands/app.hpp"

#include <algorithm>

#include "activities/history.hpp"
#include "app/state.hpp"
#include "app/workspaces.hpp"
#include "base/json_writer.hpp"
#include "base/runtime.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;
using settings::Settings;

const Json& catalog() {
  static const Json entries = Json::array({
      {{"id", "buscar_archivos_grandes"},
       {"title", "Ver archivos grandes"},
       {"description", "Encuentra los archivos que más espacio ocupan en la carpeta."}},
      {{"id", "revisar_cambios_git"},
       {"title", "Revisar cambios de Git"},
       {"description", "Muestra qué has cambiado, qué está preparado y qué archivos son nuevos."}},
      {{"id", "ver_scripts"},
       {"title", "Ver scripts del proyecto"},
       {"description",
        "Lista los scripts de package.json y permite ejecutarlos con confirmación."}},
  });
  return entries;
}

// The working copy of the settings with `lastFolder` repaired: when it is missing or unusable,
// the first usable entry of `folders` takes its place, unless another command changed it since.
Settings repaired_settings(AppState& state) {
  auto copy = state.settings->snapshot();
  if (copy.last_folder && app::usable_folder(*copy.last_folder, copy.folders)) return copy;
  auto chosen = std::find_if(copy.folders.begin(), copy.folders.end(), [&](const auto& entry) {
    return app::usable_folder(entry, copy.folders);
  });
  if (chosen == copy.folders.end()) return copy;
  auto seen = copy.last_folder;
  std::string pick = *chosen;
  bool changed = false;
  auto fresh = state.settings->update([&](Settings& s) {
    if (s.last_folder != seen) return;
    s.last_folder = pick;
    changed = true;
  });
  if (changed) state.settings->save();
  return fresh;
}

// The live sessions whose terminal has started, in the registry's order.
Json sessions_json(const AppState& state) {
  Json out = Json::array();
  for (const auto& s : state.sessions->list_sessions())
    if (!s.shell.empty()) out.push_back(sessions::to_json(s));
  return out;
}

// The dormant terminals of the folders not restored yet in this run, without their screens.
Json saved_terminals_json(AppState& state) {
  auto restored = state.restores.restored();
  Json out = Json::array();
  for (auto& s : state.sessions->saved_sessions()) {
    if (std::any_of(restored.begin(), restored.end(),
                    [&](const std::string& f) { return platform::same_folder(f, s.folder); }))
      continue;
    s.screen.clear();
    out.push_back(sessions::to_json(s));
  }
  return out;
}

// Every activity, whole, in store order.
void write_activities(json::TextWriter& w, const activities::ActivityStore& store) {
  auto texts = store.activity_texts();
  std::size_t total = 2;
  for (const auto& text : texts) total += text.size() + 1;
  w.reserve(total);
  w.begin_array();
  for (const auto& text : texts) w.raw(text);
  w.end_array();
}

}  // namespace

host::JsonText app_state_snapshot(AppState& state) {
  auto s = repaired_settings(state);
  std::optional<std::string> folder;
  if (s.last_folder && app::usable_folder(*s.last_folder, s.folders)) folder = s.last_folder;

  Json providers = runtime::blocking([&state] {
    Json list = Json::array();
    for (auto p : ai::kProviders)
      list.push_back(ai::to_json(
          ai::provider_descriptor(*state.settings, *state.keys, state.model_cache, *state.ai, p)));
    return list;
  });

  auto shells = platform::available_shells();
  Json shells_json = Json::array();
  bool choice_listed = false;
  for (const auto& option : shells) {
    shells_json.push_back(Json{{"id", option.id}, {"name", option.name}});
    if (s.shell && option.id == *s.shell) choice_listed = true;
  }

  Json out = Json::object();
  out["onboardingDone"] = s.onboarding_done;
  out["activeProvider"] = s.active_provider ? Json(ai::provider_id(*s.active_provider)) : Json();
  out["folder"] = folder ? Json(*folder) : Json();
  out["folders"] = s.folders;
  out["providers"] = std::move(providers);
  out["platform"] = "linux";
  out["shell"] = platform::shell_display_name();
  out["catalog"] = catalog();
  out["activities"] = nullptr;  // written straight from the store below: it can be large
  out["sessions"] = sessions_json(state);
  out["savedTerminals"] = saved_terminals_json(state);
  out["commands"] = settings::to_json(s.commands);
  out["folderMeta"] = settings::to_json(s.folder_meta);
  out["trustedScripts"] = settings::to_json(s.trusted_scripts);
  out["shareCommandNames"] = s.share_command_names;
  out["shareProjectContext"] = s.share_project_context;
  out["aiReadAccess"] = settings::to_json(s.ai_read_access);
  out["agent"] = settings::to_json(s.agent);
  out["aiAutonomy"] = settings::to_json(s.ai_autonomy);
  out["autostart"] = settings::to_json(s.autostart);
  out["favorites"] = s.favorites;
  out["recentDirs"] = s.recent_dirs;
  out["shellChoice"] = choice_listed ? Json(*s.shell) : Json();
  out["shells"] = std::move(shells_json);
  out["sessionLook"] = settings::to_json(s.session_look);
  out["restoreTerminals"] = s.restore_terminals;

  host::JsonText text;
  json::TextWriter w(text.text);
  w.begin_object();
  for (const auto& [key, value] : out.items()) {
    w.key(key);
    if (key == "activities")
      write_activities(w, *state.activities);
    else
      w.value(value);
  }
  w.end_object();
  return text;
}

#ifdef TEVASK_TEST_HOOKS
namespace {

// Test builds only: proves that answers, events and channel messages reach the page in the
// order they were sent.
Result<Json> test_bridge_echo(CommandContext& ctx, Json value, std::optional<host::Channel> channel,
                              std::optional<std::uint32_t> count) {
  for (std::uint32_t i = 0; i < count.value_or(0); ++i) {
    ctx.host.emit("tevask://test", Json{{"seq", i}});
    if (channel) channel->send(Json{{"kind", "data"}, {"seq", i}});
  }
  return value;
}

}  // namespace
#endif

void register_app(Dispatcher& d) {
  d.add("get_app_state", Pool::Task, {},
        [](CommandContext& c) -> Result<host::JsonText> { return app_state_snapshot(*c.state); });
  d.add("complete_onboarding", Pool::Task, {"provider"},
        [](CommandContext& c, std::optional<ai::Provider> p) -> Result<Json> {
          app::complete_onboarding(*c.state, p);
          return Json(nullptr);
        });
#ifdef TEVASK_TEST_HOOKS
  d.add("test_bridge_echo", Pool::Task, {"value", "channel", "count"}, test_bridge_echo);
#endif
}

}  // namespace tevask::commands
