// Output capture: a 100 MB flood typed into a session terminal with a view attached, once with
// the engine recording it as a run (in memory, in its log, as output events) and once with no
// engine listening to runs, alternating rounds in the same process. Prints both rates, their
// ratio (goal: at least 0.9) and the longest hold of the activity store lock per chunk.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "activities/events.hpp"
#include "app/state.hpp"
#include "engine/engine.hpp"
#include "platform/shells.hpp"
#include "sessions/lifecycle.hpp"
#include "sessions/open.hpp"
#include "smoke.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const long long kBytes = bench::sized(100'000'000LL, 5'000'000LL);
const int kRounds = bench::sized(3, 1);

// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable string. The
// caller removes the folder.
fs::path temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "tevask-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// One application state with one session terminal and one view attached to it; the engine passed
// in is what differs between the two instances. The view's callback keeps `this`, so the object
// must stay where it was built.
struct Bench {
  Bench(const fs::path& root, std::shared_ptr<engine::Engine> engine) {
    fs::create_directories(root / "work");
    fs::create_directories(root / "outputs");
    state = std::make_shared<AppState>();
    state->settings = std::make_unique<settings::SettingsStore>(std::nullopt, settings::Settings{});
    state->events =
        std::make_shared<activities::EventHub>(std::make_shared<activities::NullEventSink>());
    // The store is given the event hub, so the hub has to be created first.
    state->activities = std::make_unique<activities::ActivityStore>(state->events);
    state->engine = std::move(engine);
    sessions::setup_sessions(state);
    state->outputs.set_folder(root / "outputs");
    state->terminals->set_integration_folder(root / "shell-integration");
    auto s =
        sessions::open_session_terminal(state, (root / "work").string(), (root / "work").string(),
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (!s) std::abort();
    id = s->id;
    terminal = *state->terminals->get(id);
    (void)terminal->attach_view(
        std::make_shared<const std::function<void(const term::ChannelEvent&)>>(
            [this](const term::ChannelEvent& e) {
              if (const auto* d = std::get_if<term::ChannelData>(&e)) viewed += d->data.size();
            }));
    // round() relies on the terminal's prompt status, so nothing is typed until the session is
    // marked as tracked.
    while (!state->sessions->get_session(id)->tracked)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Runs before the members are destroyed. `viewed` is the first of them to go, and the view's
  // callback writes to it, so the terminals are stopped here and not left to the members' own
  // destructors.
  ~Bench() { sessions::stop_terminals(*state); }

  double round(int n) {
    std::string end = fmt::format("FIN-{}", n);
    std::string command = fmt::format(
        "yes 'Compilando módulo de búsqueda… 73 % ok línea típica' | head -c {}; printf '%s-{}\\n' "
        "FIN",
        kBytes, n);
    auto t0 = Clock::now();
    // The carriage return is what the Enter key sends; without it the line would stay unsubmitted
    // at the prompt.
    if (!terminal->write(command + "\r")) std::abort();
    // The round ends when the shell is back at its prompt after the command.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Just after the write the status may still describe the prompt the command was typed at, so
    // polling at once could end the round before the flood began. The 50 ms pause counts in the
    // time: a 5 MB round cannot show more than 100 MB/s, a 100 MB one no more than 2,000.
    while (true) {
      auto st = terminal->status();
      if (st.at_prompt) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  std::shared_ptr<AppState> state;
  std::string id;
  std::shared_ptr<term::Terminal> terminal;
  std::atomic<std::uint64_t> viewed{0};
};

}  // namespace

int main() {
  platform::set_shell_choice("bash");
  auto root = temp_dir();
  ::setenv("HOME", (root / "home").c_str(), 1);
  // The shells inherit HOME from this process, so it is changed before the first Bench opens one.
  // In an empty home bash finds no personal start-up files that could alter the prompt or the
  // timing.
  fs::create_directories(root / "home");
  // Kept here as well as in the Bench's state, so that its longest hold can be read after the
  // rounds.
  auto engine = std::make_shared<engine::Engine>();
  Bench with(root / "with", engine);
  Bench without(root / "without", std::make_shared<engine::SessionsOnlyEngine>());
  double best_with = 1e9, best_without = 1e9;
  // Taking turns spreads a slow drift of the machine over both sides, and the best round of each
  // drops passing disturbances.
  for (int i = 0; i < kRounds; ++i) {
    best_without = std::min(best_without, without.round(i));
    best_with = std::min(best_with, with.round(i));
  }
  bench::check(with.viewed > 0 && without.viewed > 0, "no output reached a view");
  double mb = static_cast<double>(kBytes) / 1e6;
  std::printf("no engine listening: %.1f MB/s\n", mb / best_without);
  std::printf("engine recording:    %.1f MB/s\n", mb / best_with);
  // Rates are inverse to times, so the time without recording goes on top: 0.45 s without and 0.50
  // s with give 0.90.
  std::printf("ratio:               %.2f (goal >= 0.90)\n", best_without / best_with);
  std::printf("longest store-lock hold per chunk: %.1f us\n",
              static_cast<double>(engine->longest_output_hold().count()) / 1000.0);
  // Calling back() on an empty vector is undefined, so both the activities and the runs of the
  // last one are checked first.
  auto runs = with.state->activities->list_activities();
  if (!runs.empty() && !runs.back().runs.empty())
    std::printf("kept output of the last run: %zu bytes (truncated %d)\n",
                runs.back().runs.back().output.size(), runs.back().runs.back().truncated ? 1 : 0);
  // With an error_code, remove_all reports a failure instead of throwing. It is ignored, as the
  // figures are already printed; both Benches still exist at this point and stop their terminals
  // only when main returns.
  std::error_code ec;
  fs::remove_all(root, ec);
}
