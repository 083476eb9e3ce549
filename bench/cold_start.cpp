// Cold start of tevask-headless to the first answer of get_app_state, on a data folder at the
// stores' full sizes (history, saved sessions, run logs) and on an empty one; the difference is
// what loading costs, set against the library's plain parse of the same files in this process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "activities/history.hpp"
#include "base/ids.hpp"
#include "base/json_writer.hpp"
#include "fixtures.hpp"
#include "host/files.hpp"
#include "profile.hpp"
#include "sessions/registry.hpp"

extern char** environ;

using namespace tevask;
using namespace tevask::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFolders = 10;

// settings.json with a workspace per folder, history.json at the store's limit, six saved
// terminals per folder with their screens, and a run log per kept run.
void fill(const fs::path& data_home) {
  auto dir = data_home / "com.tevask.terminal";
  std::mt19937 rng(11);
  auto ids = write_profile(dir, kFolders, rng, false);

  std::vector<sessions::SavedSession> saved;
  for (std::size_t f = 0; f < kFolders; ++f)
    for (std::uint32_t n = 1; n <= 6; ++n)
      saved.push_back({uuid_v4().value(), ids[f], n, std::nullopt,
                       fmt::format("/home/ana/proyectos/p{}", f), f * 6 + n,
                       output_of(rng, 60000)});
  (void)host::write_atomic(dir / "sessions.json", sessions::serialize_saved_sessions(saved));
}

// Spawns the host on `data_home`, asks for the snapshot at once, gives the milliseconds to its
// answer, then lets it exit.
double start_to_snapshot(const fs::path& data_home) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  // The reader takes big chunks, as the page's bridge does, rather than 64 KiB at a time.
  ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    if (!kv.starts_with("XDG_DATA_HOME=") && !kv.starts_with("HOME=")) env_store.emplace_back(kv);
  }
  env_store.push_back("XDG_DATA_HOME=" + data_home.string());
  env_store.push_back("HOME=" + data_home.string());
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = TEVASK_HEADLESS_BIN;
  char* argv[] = {bin.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int devnull = ::open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  pid_t pid;
  auto t0 = std::chrono::steady_clock::now();
  if (::posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(devnull);
  ::close(in[0]);
  ::close(out[1]);
  std::string request = R"({"id":1,"cmd":"get_app_state","args":{}})"
                        "\n";
  (void)!::write(in[1], request.data(), request.size());
  // The answer is the first line on standard output (nothing is sent before it is asked).
  static char buf[1 << 20];
  while (true) {
    auto n = ::read(out[0], buf, sizeof buf);
    if (n <= 0 || std::memchr(buf, '\n', static_cast<std::size_t>(n)) != nullptr) break;
  }
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ::close(in[1]);
  while (::read(out[0], buf, sizeof buf) > 0) {
  }
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--fill") {
    fill(argv[2]);
    return 0;
  }
  auto base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  auto empty = base / fmt::format("tevask-cold-empty-{}", ::getpid());
  auto full = base / fmt::format("tevask-cold-full-{}", ::getpid());
  fs::create_directories(empty);
  fill(full);
  auto dir = full / "com.tevask.terminal";
  std::uintmax_t bytes = 0;
  std::size_t logs = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) {
      bytes += e.file_size();
      logs += e.path().parent_path().filename() == "outputs";
    }

  const int kRounds = sized(7, 1);
  // A first start of each writes what a start writes, so later starts see settled files.
  (void)start_to_snapshot(empty);
  (void)start_to_snapshot(full);
  double empty_ms = median_ms(kRounds, [&] { benchmark::DoNotOptimize(start_to_snapshot(empty)); });
  double full_ms = median_ms(kRounds, [&] { benchmark::DoNotOptimize(start_to_snapshot(full)); });
  double parse_ms = median_ms(kRounds, [&] {
    for (const char* name : {"settings.json", "history.json", "sessions.json"}) {
      auto text = *host::read_file(dir / name).value();
      auto parsed = Json::parse(text);
      benchmark::DoNotOptimize(parsed);
    }
  });

  std::printf("full data folder: %.1f MiB in files, %zu run logs\n",
              static_cast<double>(bytes) / (1 << 20), logs);
  std::printf("start to first get_app_state answer, median of %d:\n", kRounds);
  std::printf("  empty data folder   %8.1f ms\n", empty_ms);
  std::printf("  full data folder    %8.1f ms\n", full_ms);
  std::printf("  loading costs       %8.1f ms (full - empty)\n", full_ms - empty_ms);
  std::printf("  plain parse of the three files %8.1f ms\n", parse_ms);
  std::printf("  ratio               %8.2fx (goal < 2x)\n", (full_ms - empty_ms) / parse_ms);
  fs::remove_all(empty);
  fs::remove_all(full);
  check(empty_ms > 0 && full_ms > 0, "a start answered no snapshot");
  return (full_ms - empty_ms) < 2 * parse_ms || smoke() ? 0 : 2;
}
