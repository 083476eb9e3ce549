#include "app/setup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/workspaces.hpp"
#include "base/ids.hpp"
#include "complete/cache.hpp"
#include "engine/engine.hpp"
#include "host/data_dir.hpp"
#include "host/file_probe.hpp"
#include "host/files.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"
#include "sessions/lifecycle.hpp"
#include "sessions/saved.hpp"
#include "term/integration.hpp"

namespace tevask {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUserAgent = "Tevask/0.9.2";

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

host::HttpClient::Config http_config(bool test_seams) {
  host::HttpClient::Config config;
  config.connect_timeout = std::chrono::seconds(12);
  config.total_timeout = std::chrono::seconds(90);
  config.user_agent = std::string(kUserAgent);
  if (test_seams) host::add_test_seams(config);
  return config;
}

// The test host may point each provider at a fake server on loopback.
ai::BaseUrls base_urls(bool test_seams) {
  ai::BaseUrls bases;
  bases.free = TEVASK_FREE_AI_ORIGIN;
  if (!test_seams) return bases;
  auto pick = [](const char* var, std::string& base) {
    if (auto v = env_or_empty(var); !v.empty()) base = v;
  };
  pick("TEVASK_TEST_BASE_GEMINI", bases.gemini);
  pick("TEVASK_TEST_BASE_CLAUDE", bases.anthropic);
  pick("TEVASK_TEST_BASE_OPENAI", bases.openai);
  pick("TEVASK_TEST_BASE_GROK", bases.xai);
  pick("TEVASK_TEST_BASE_FREE", bases.free);
  return bases;
}

bool has_plain_entry(const settings::Settings& s) {
  return std::any_of(s.folders.begin(), s.folders.end(),
                     [](const std::string& e) { return !platform::is_workspace_id(e); });
}

// A copy of the file as it was before the first conversion that found it; never overwritten.
void back_up_once(const fs::path& file) {
  fs::path backup = file;
  backup.replace_extension("antes-de-sesiones.json");
  if (!host::probe(file.string(), host::Links::Follow) ||
      host::probe(backup.string(), host::Links::Follow))
    return;
  auto bytes = host::read_file(file);
  if (bytes && bytes->has_value()) (void)host::write_atomic(backup, **bytes);
}

}  // namespace

void convert_folders_to_workspaces(AppState& state, const fs::path& data_dir) {
  if (!has_plain_entry(state.settings->snapshot())) return;
  if (state.settings->path()) back_up_once(*state.settings->path());
  back_up_once(data_dir / "history.json");
  back_up_once(data_dir / "sessions.json");

  auto before = state.settings->snapshot();
  if (!has_plain_entry(before)) return;
  // Every id is drawn before anything changes: a failing random source leaves the conversion
  // for a later start.
  std::vector<std::string> fresh;
  for (const auto& entry : before.folders) {
    if (platform::is_workspace_id(entry)) continue;
    auto id = new_workspace_id();
    if (!id) return;
    fresh.push_back(std::move(*id));
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  state.settings->update([&](settings::Settings& s) {
    std::vector<std::string> converted;
    for (auto& entry : s.folders) {
      // An entry added since the snapshot waits for the next start.
      if (platform::is_workspace_id(entry) || pairs.size() == fresh.size()) {
        converted.push_back(std::move(entry));
        continue;
      }
      std::string id = fresh[pairs.size()];
      settings::FolderMeta meta;
      for (const auto& [key, m] : s.folder_meta)
        if (platform::same_folder(key, entry)) {
          meta = m;
          break;
        }
      std::erase_if(s.folder_meta,
                    [&](const auto& kv) { return platform::same_folder(kv.first, entry); });
      meta.dir = entry;
      s.folder_meta.insert_or_assign(id, std::move(meta));
      if (std::none_of(s.favorites.begin(), s.favorites.end(),
                       [&](const auto& f) { return platform::same_folder(f, entry); }))
        s.favorites.push_back(entry);
      if (s.last_folder && platform::same_folder(*s.last_folder, entry)) s.last_folder = id;
      for (auto& a : s.autostart)
        if (platform::same_folder(a.folder, entry)) a.folder = id;
      pairs.emplace_back(entry, id);
      converted.push_back(id);
    }
    s.folders = std::move(converted);
  });
  // The new ids reach the activities and saved sessions only once settings.json records them;
  // otherwise a later start would convert again to other ids and leave this run's data behind.
  if (!state.settings->save()) {
    state.settings->update([&](settings::Settings& s) { s = before; });
    return;
  }
  for (const auto& [entry, id] : pairs) {
    state.sessions->repoint_saved(entry, id);
    for (const auto& activity_id : state.activities->folder_activity_ids(entry))
      (void)state.activities->with_activity(activity_id, [&](activities::Activity& a) {
        if (a.dir.empty()) a.dir = a.folder;
        a.folder = id;
      });
    state.activities->schedule_history_save();
  }
}

std::optional<std::string> folder_argument(const std::vector<std::string>& args,
                                           const std::string& cwd) {
  namespace fs = std::filesystem;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto& arg = args[i];
    if (arg.starts_with('-')) continue;
    fs::path joined = arg.empty() ? fs::path(cwd) : fs::path(cwd) / arg;
    std::error_code ec;
    auto canonical = fs::canonical(joined, ec);
    if (ec) continue;
    if (host::is_directory(canonical.string())) return canonical.string();
  }
  return std::nullopt;
}

std::shared_ptr<AppState> setup_app(std::shared_ptr<host::Host> host, const SetupOptions& options) {
  auto state = std::make_shared<AppState>();
  auto data_dir = platform::data_dir();
  // Before anything reads or saves: what a killed run left half-written is never data, and
  // nothing is written into a folder others may read.
  if (data_dir) {
    platform::make_private(*data_dir);
    host::remove_stale_temp_siblings(*data_dir);
    term::remove_stale_integration_files(*data_dir / "shell-integration");
  }

  auto loaded = settings::load_settings(data_dir);
  settings::normalise_settings(loaded.settings);
  state->settings =
      std::make_unique<settings::SettingsStore>(std::move(loaded.path), std::move(loaded.settings));

  state->keys = secrets::make_key_store(options.test_seams &&
                                        env_or_empty("TEVASK_TEST_KEYSTORE") == "memory");

  state->events =
      std::make_shared<activities::EventHub>(std::make_shared<activities::HostEventSink>(host));
  state->activities = std::make_unique<activities::ActivityStore>(state->events);
  state->engine = std::make_shared<engine::Engine>();
  // Notices reach the page in their own event: they belong to no activity.
  auto notice = [weak = std::weak_ptr<host::Host>(host)](const std::string& text) {
    if (auto h = weak.lock()) h->emit("tevask://notice", Json(text));
  };
  state->notice = notice;
  state->settings->save_report().set_notice(notice);
  state->activities->save_report().set_notice(notice);
  state->sessions_file.report().set_notice(notice);
  // A save that failed is made again until one works: the page was told the change is kept.
  std::weak_ptr<AppState> weak = state;
  state->settings->save_report().set_retry([weak] {
    if (auto s = weak.lock()) (void)s->settings->save();
  });
  state->activities->save_report().set_retry([weak] {
    if (auto s = weak.lock()) s->activities->save_history();
  });
  state->sessions_file.report().set_retry([weak] { sessions::schedule_sessions_save(weak); });
  sessions::setup_sessions(state);

  auto http = host::HttpClient::create(http_config(options.test_seams));
  if (!http) {
    std::fprintf(stderr, "%s\n", http.error().c_str());
    std::exit(101);
  }
  state->ai = std::make_unique<ai::AiClient>(std::move(*http), base_urls(options.test_seams));
  auto snapshot = state->settings->snapshot();
  if (auto local = snapshot.providers.find(ai::Provider::Local);
      local != snapshot.providers.end() && local->second.base_url)
    state->ai->set_local_url(*local->second.base_url);
  for (auto p : ai::kProviders)
    if (auto entry = snapshot.providers.find(p);
        entry != snapshot.providers.end() && entry->second.effort)
      state->ai->set_effort(p, *entry->second.effort);

  platform::set_shell_choice(state->settings->snapshot().shell);

  if (data_dir) {
    auto history = state->activities->load_history(*data_dir / "history.json");
    sessions::load_sessions_and_logs(*state, *data_dir, history);
    convert_folders_to_workspaces(*state, *data_dir);
    state->terminals->set_integration_folder(*data_dir / "shell-integration");
  }
  complete::warm_up(platform::shell_display_name());
  if (auto folder = folder_argument(options.args, options.cwd))
    (void)app::workspace_for_dir(*state, *folder);
  return state;
}

void exit_app(AppState& state) {
  state.closing = true;
  // The exit's own saves are the last; each writes whatever a failed save still owes the file.
  state.settings->save_report().stop_retrying();
  state.activities->save_report().stop_retrying();
  state.sessions_file.report().stop_retrying();
  if (state.settings->save_report().failing()) (void)state.settings->save();
  sessions::save_sessions_at_exit(state);
  sessions::stop_terminals(state);
  state.events->flush_output_events();
  state.activities->save_history();
  // After the last output events: no tail of a run's output stays in a buffer.
  state.outputs.close_all();
}

}  // namespace tevask
