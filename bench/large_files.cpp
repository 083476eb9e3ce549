// The largest-files scan over a generated tree of 200,000 files (a project-like spread: 40
// top-level folders, 25 folders in each, 200 files per folder, sizes from a few bytes to a few
// megabytes, held sparse), against `find -type f -printf '%s %p\n' | sort -n | tail` over the
// same tree in the same run. Both runs find the ten largest files with the tree in the page
// cache; the figure is the ratio of the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "actions/large_files.hpp"
#include "smoke.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int kTop = tevask::bench::sized(40, 4), kMid = 25, kFiles = 200;  // 200,000 files

void generate(const fs::path& root) {
  std::mt19937_64 rng(11);
  // Mostly small files with a long tail, as source trees have.
  std::lognormal_distribution<double> size(7.0, 2.5);
  for (int t = 0; t < kTop; ++t)
    for (int m = 0; m < kMid; ++m) {
      auto dir = root / fmt::format("top{:02}", t) / fmt::format("mod{:02}", m);
      fs::create_directories(dir);
      for (int f = 0; f < kFiles; ++f) {
        auto path = dir / fmt::format("file{:03}.dat", f);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(std::min(size(rng), 8e6))) != 0)
          std::abort();
        ::close(fd);
      }
    }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : tevask::bench::sized(7, 1);
  auto base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  auto root = base / fmt::format("tevask-bench-large-{}", ::getpid());
  auto started = Clock::now();
  generate(root);
  std::printf("tree of %d files generated in %.1f s\n", kTop * kMid * kFiles,
              std::chrono::duration<double>(Clock::now() - started).count());

  auto command = fmt::format("find '{}' -type f -printf '%s %p\\n' | sort -n | tail > /dev/null",
                             root.string());
  std::vector<double> ours, baseline;
  std::uint64_t files = 0;
  // One warm-up of each, so both start from the same cache.
  for (int i = -1; i < rounds; ++i) {
    auto t0 = Clock::now();
    std::atomic<bool> cancel{false};
    auto r = tevask::actions::scan_large_files(root.native(), 10, false, cancel,
                                               std::chrono::milliseconds(120),
                                               [](const tevask::activities::Progress&) {});
    auto t1 = Clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    auto t2 = Clock::now();
    files = r.scanned_files;
    if (i < 0) continue;
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    baseline.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  fs::remove_all(root);

  tevask::bench::check(files == static_cast<std::uint64_t>(kTop * kMid * kFiles),
                       "the scan did not count every file");
  double a = median(ours), b = median(baseline);
  std::printf("scan_large_files: %.1f ms for %llu files (median of %d)\n", a,
              static_cast<unsigned long long>(files), rounds);
  std::printf("find | sort -n | tail: %.1f ms\n", b);
  std::printf("ratio: %.2fx (goal <= 1.0x)\n", a / b);
  return 0;
}
