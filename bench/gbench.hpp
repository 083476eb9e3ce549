// Google Benchmark programs: in smoke mode each benchmark runs only for a moment, and one that
// reported an error, or a run in which none ran, fails the program.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "smoke.hpp"

namespace tevask::bench {

class CheckedReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      ran_ = true;
      failed_ = failed_ || run.error_occurred;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  [[nodiscard]] bool sane() const { return ran_ && !failed_; }

 private:
  bool ran_ = false;
  bool failed_ = false;
};

inline int run_benchmarks(int argc, char** argv, CheckedReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  static char short_run[] = "--benchmark_min_time=0.01";
  if (smoke()) args.push_back(short_run);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  check(reporter.sane(), "a benchmark reported an error, or none ran");
  return 0;
}

}  // namespace tevask::bench
