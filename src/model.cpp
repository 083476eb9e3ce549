/*
 * Builds the shared AppState at start-up and winds it down at exit. setup_app loads the settings
 * first, because the local provider's address, the efforts and the shell choice come from them;
 * the key store, the event sink with the activity store above it, and the AI client with its HTTP
 * client follow. The TEVASK_TEST_* variables are read only when test_seams is set.
 */
#include "model.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/data_dir.hpp"
#include "platform/shells.hpp"

namespace tevask {
namespace {

constexpr std::string_view kUserAgent = "Tevask/0.9.2";

std::string env_or_empty(const char* name) {
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty therefore look the same to the callers.
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

host::HttpClient::Config http_config(bool test_seams) {
  host::HttpClient::Config config;
  config.connect_timeout = std::chrono::seconds(12);
  config.total_timeout = std::chrono::seconds(90);
  config.user_agent = std::string(kUserAgent);
  if (test_seams) {
    if (auto resolve = env_or_empty("TEVASK_TEST_RESOLVE"); !resolve.empty()) {
      std::string_view rest = resolve;
      // "a,b" gives two entries. "a," gives only "a", because nothing is left after the comma,
      // while ",a" gives an empty entry first.
      while (!rest.empty()) {
        auto comma = rest.find(',');
        config.resolve.emplace_back(rest.substr(0, comma));
        if (comma == rest.npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    config.extra_ca_file = env_or_empty("TEVASK_TEST_CA_FILE");
  }
  return config;
}

// The test host may point each provider at a fake server on loopback.
ai::BaseUrls base_urls(bool test_seams) {
  ai::BaseUrls bases;
  if (!test_seams) return bases;
  auto pick = [](const char* var, std::string& base) {
    if (auto v = env_or_empty(var); !v.empty()) base = v;
  };
  pick("TEVASK_TEST_BASE_GEMINI", bases.gemini);
  pick("TEVASK_TEST_BASE_CLAUDE", bases.anthropic);
  pick("TEVASK_TEST_BASE_OPENAI", bases.openai);
  pick("TEVASK_TEST_BASE_GROK", bases.xai);
  return bases;
}

}  // namespace

std::shared_ptr<AppState> setup_app(std::shared_ptr<host::Shell> shell,
                                    const SetupOptions& options) {
  auto state = std::make_shared<AppState>();
  auto data_dir = platform::data_dir();

  auto loaded = settings::load_settings(data_dir);
  settings::normalise_settings(loaded.settings);
  state->settings =
      std::make_unique<settings::SettingsStore>(std::move(loaded.path), std::move(loaded.settings));

  state->keys = secrets::make_key_store(options.test_seams &&
                                        env_or_empty("TEVASK_TEST_KEYSTORE") == "memory");

  state->events = std::make_shared<activities::ShellEventSink>(shell);
  state->activities = std::make_unique<activities::ActivityStore>(
      std::make_shared<activities::EventHub>(state->events));

  auto http = host::HttpClient::create(http_config(options.test_seams));
  if (!http) {
    std::fprintf(stderr, "%s\n", http.error().c_str());
    // The AI client cannot exist without HTTP, so start-up ends here with status 101, before any
    // history is loaded.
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

  // Without a data folder the history and the shell integration are skipped and the program still
  // starts. The result of the load is dropped, so a history that cannot be read does not stop it
  // either.
  if (data_dir) (void)state->activities->load_history(*data_dir / "history.json");
  if (data_dir) state->terminals->set_integration_folder(*data_dir / "shell-integration");
  return state;
}

void exit_app(AppState& state) {
  // The flag is already up while the terminals are being ended. The history is saved last, after
  // the waiting output events were flushed.
  state.closing = true;
  term::kill_all_terminals(*state.terminals);
  state.activities->events().flush_output_events();
  state.activities->save_history();
}

}  // namespace tevask
