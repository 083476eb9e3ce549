#include "model.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/data_dir.hpp"
#include "platform/shells.hpp"

namespace tevask {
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
  if (test_seams) {
    if (auto resolve = env_or_empty("TEVASK_TEST_RESOLVE"); !resolve.empty()) {
      std::string_view rest = resolve;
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
    std::exit(101);
  }
  state->http = std::move(*http);

  platform::set_shell_choice(state->settings->snapshot().shell);

  if (data_dir) (void)state->activities->load_history(*data_dir / "history.json");
  if (data_dir) state->terminals->set_integration_folder(*data_dir / "shell-integration");
  return state;
}

void exit_app(AppState& state) {
  state.closing = true;
  term::kill_all_terminals(*state.terminals);
  state.activities->events().flush_output_events();
  state.activities->save_history();
}

}  // namespace tevask
