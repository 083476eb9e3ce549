// The agent's literal text search over a generated source tree, against `grep -rnF` and ripgrep
// (`rg -F`, and `rg -F -j1` on one thread like ours) over the same files in the same run. The
// tree stays under the search's entry limit, so every tool examines every entry.
// Goal: at most 1.5 times ripgrep per entry examined.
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
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "agent/file_tools.hpp"
#include "smoke.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kFolders = tevask::bench::sized(98, 10);
constexpr int kFilesPerFolder = 49;
constexpr std::size_t kFileBytes = 8 * 1024;
const int kRounds = tevask::bench::sized(15, 1);
constexpr const char* kNeedle = "TODO(ana): revisar límite";

// Source-like lines, a few of them carrying the needle.
std::string file_text(std::mt19937& rng, bool with_needle) {
  static const char* lines[] = {
      "    for (std::size_t i = 0; i < items.size(); ++i) total += items[i].weight;\n",
      "// Calcula el tamaño de la caché antes de reservar memoria para el índice.\n",
      "  if (!result) return fail(\"No se pudo abrir el archivo de configuración.\");\n",
      "export function parseOptions(input: string): Options { return defaults(input); }\n",
      "    self.logger.info(\"conexión establecida con %s:%d\", host, port)\n",
      "#include <vector>\n",
      "\n",
      "  const auto elapsed = std::chrono::steady_clock::now() - started;\n",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(lines) - 1);
  std::string out;
  while (out.size() < kFileBytes) out += lines[pick(rng)];
  if (with_needle) out += std::string("  // ") + kNeedle + " de la cola\n";
  return out;
}

fs::path make_tree() {
  std::string pattern = (fs::temp_directory_path() / "tevask-bench-search-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  fs::path root = pattern;
  std::mt19937 rng(7);
  for (int d = 0; d < kFolders; ++d) {
    fs::path dir = root / fmt::format("modulo_{:03}", d);
    fs::create_directories(dir);
    for (int f = 0; f < kFilesPerFolder; ++f)
      std::ofstream(dir / fmt::format("fuente_{:03}.cpp", f), std::ios::binary)
          << file_text(rng, (d * kFilesPerFolder + f) % 181 == 0);
  }
  return root;
}

double seconds_of(auto&& work) {
  auto t0 = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs a program with its output thrown away; false when it could not be started.
bool run_quietly(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;  // 1: no match, still a full search
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path root = make_tree();
  const double entries = kFolders * (kFilesPerFolder + 1.0);
  const bool have_rg = run_quietly({"rg", "--version"});

  struct Tool {
    const char* name;
    std::vector<std::string> argv;  // empty: ours
    std::vector<double> times;
  };
  std::vector<Tool> tools{{"buscar_texto", {}, {}},
                          {"grep -rnF", {"grep", "-rnF", kNeedle, root.string()}, {}}};
  if (have_rg) {
    tools.push_back({"rg -F", {"rg", "-nF", kNeedle, root.string()}, {}});
    tools.push_back({"rg -F -j1", {"rg", "-nF", "-j1", kNeedle, root.string()}, {}});
  }

  // One untimed round warms the page cache for every tool alike; then the rounds interleave.
  std::size_t matches = 0;
  for (int round = 0; round <= kRounds; ++round) {
    for (auto& tool : tools) {
      double t = seconds_of([&] {
        if (tool.argv.empty()) {
          auto r = tevask::agent::buscar_texto(root, kNeedle);
          matches = r ? static_cast<std::size_t>(std::count(r->begin(), r->end(), '\n')) + 1 : 0;
        } else if (!run_quietly(tool.argv)) {
          std::fprintf(stderr, "%s failed\n", tool.name);
          std::exit(1);
        }
      });
      if (round > 0) tool.times.push_back(t);
    }
  }

  tevask::bench::check(matches > 0, "buscar_texto found none of the planted lines");
  fmt::print("tree: {} entries, {} files of {} KiB, {} matching lines\n", entries,
             kFolders * kFilesPerFolder, kFileBytes / 1024, matches);
  for (const auto& tool : tools) {
    double m = median(tool.times);
    fmt::print("{:<14} median {:7.2f} ms  {:6.2f} us per entry\n", tool.name, m * 1e3,
               m * 1e6 / entries);
  }
  const double ours = median(tools[0].times);
  fmt::print("buscar_texto / grep -rnF:  {:.2f}x\n", ours / median(tools[1].times));
  if (have_rg) {
    fmt::print("buscar_texto / rg -F:      {:.2f}x (goal <= 1.5x)\n",
               ours / median(tools[2].times));
    fmt::print("buscar_texto / rg -F -j1:  {:.2f}x\n", ours / median(tools[3].times));
  } else {
    fmt::print("ripgrep (rg) is not installed: apt-get install ripgrep for the goal's baseline\n");
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
