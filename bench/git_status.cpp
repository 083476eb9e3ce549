// The git status action on a generated repository of 50,000 files (1,000 of them modified, 500
// untracked), against git's own "status --porcelain=v1 -z" alone, started and read to its end
// by the plainest posix_spawn, in the same run. Runs alternate; the medians are compared.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "actions/git.hpp"
#include "smoke.hpp"

// Builds a throwaway repository under /tmp, then times the action and a bare git process on it in
// turn and prints both medians and their ratio. The environment settings in main come before any
// git process starts, because the setup shell and the plain run inherit them through environ.
// Edits are made after the base commit, so they show up as unstaged and untracked entries. The
// number of entries the action lists is checked against the number generated before the figures
// are printed.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the raw status of std::system, so zero means that both the cd and the line succeeded.
// The single quotes keep spaces in the path intact but not a quote character.
int shell(const fs::path& dir, const std::string& line) {
  return std::system(fmt::format("cd '{}' && {}", dir.string(), line).c_str());
}

// git status alone: spawned, its output read to the end, waited for.
std::size_t plain_status(const fs::path& repo) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The folder change happens in the child alone; this process keeps its working directory.
  posix_spawn_file_actions_addchdir_np(&actions, repo.c_str());
  const char* argv[] = {"git", "status", "--porcelain=v1", "-z", nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "git", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The pipe is drained before waitpid: git would block on a full pipe and never exit. End of file
  // arrives only because the parent has closed its own write end.
  std::size_t total = 0;
  char buf[65536];
  ssize_t got;
  while ((got = ::read(fds[0], buf, sizeof buf)) > 0) total += static_cast<std::size_t>(got);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return total;
}

// Takes a copy to sort and needs at least one value. With an even count it picks the upper middle:
// of four values, the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : tevask::bench::sized(15, 1);
  // Smoke mode: 50 folders of 20 files, 100 modified, 50 untracked.
  const int folders = tevask::bench::sized(500, 50), per_folder = tevask::bench::sized(100, 20);
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_OPTIONAL_LOCKS", "0", 1);
  ::setenv("LC_ALL", "C", 1);
  char pattern[] = "/tmp/tevask-bench-git-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  fs::path repo = pattern;

  std::fprintf(stderr, "generating %d files...\n", folders * per_folder);
  for (int d = 0; d < folders; ++d) {
    auto dir = repo / fmt::format("carpeta{:03}", d);
    fs::create_directories(dir);
    for (int f = 0; f < per_folder; ++f)
      std::ofstream(dir / fmt::format("archivo{:03}.txt", f)) << fmt::format("{} {}\n", d, f);
  }
  if (shell(repo,
            "git init -q . && git add -A && git -c user.name=b -c user.email=b@b "
            "commit -qm base") != 0)
    return 1;
  // The quotient picks the file and the remainder the folder. With 500 folders, i = 499 rewrites
  // archivo000 in carpeta499 and i = 500 rewrites archivo001 in carpeta000.
  for (int i = 0; i < 2 * folders; ++i)
    std::ofstream(repo / fmt::format("carpeta{:03}", i % folders) /
                  fmt::format("archivo{:03}.txt", i / folders))
        << "cambiado\n";
  for (int i = 0; i < folders; ++i)
    std::ofstream(repo / fmt::format("carpeta{:03}", i) / "nuevo.txt") << "nuevo\n";
  // Both sides start from a fresh index stat cache.
  plain_status(repo);

  std::vector<double> ours, plain;
  std::size_t changes = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    auto outcome = tevask::actions::git_status(repo.string());
    auto t1 = Clock::now();
    plain_status(repo);
    auto t2 = Clock::now();
    if (!outcome.result) {
      std::fprintf(stderr, "%s\n", outcome.result.error().c_str());
      return 1;
    }
    const auto& s = std::get<tevask::activities::GitRepoStatus>(outcome.result->state);
    // Overwritten each round, so the check after the loop sees the last round's count.
    changes = s.unstaged.size() + s.untracked.size();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    plain.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  // Two modified files and one new file per folder: 1,500 entries for 500 folders, 150 for 50.
  tevask::bench::check(changes == static_cast<std::size_t>(3 * folders),
                       "git_status did not list every change");
  double a = median(ours), b = median(plain);
  std::printf("git status of %d files (%zu changes listed), median of %d runs\n",
              folders * per_folder, changes, runs);
  std::printf("%-40s %9.2f ms\n", "git_status (top folder query + status)", a);
  std::printf("%-40s %9.2f ms\n", "git status --porcelain=v1 -z alone", b);
  std::printf("%-40s %9.3f (goal <= 1.1)\n", "ratio", a / b);
  fs::remove_all(repo);
  return 0;
}
