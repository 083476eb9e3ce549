// Every line the risk rules let run unconfirmed is run by real bash in a sandbox and watched: it
// must start no program that no record allows and leave every file that was there before it
// as it was. The lines are the risk tables of these tests, a list of everyday and harmful lines,
// and many more made from them by a seeded mutator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "policy/programs/record.hpp"
#include "policy/risk.hpp"
#include "support/line_mutations.hpp"
#include "support/risk_scratch.hpp"

namespace tevask::test {
namespace {

// What the rules know of a line proposed in `folder`: its files as the scratch holds them.
policy::RiskContext context(const Scratch& scratch, const fs::path& folder) {
  return {.folder = folder, .tracked_unmodified = [&scratch](const fs::path& path) {
            return scratch.facts().tracked_clean.contains(path.lexically_normal().string());
          }};
}

// The watcher's facts with the records' word on each program, and what a shell or runner of the
// line starts held to the rules.
ScratchFacts held_to_the_records(const Scratch& scratch) {
  ScratchFacts facts = scratch.facts();
  facts.program = [](std::string_view name) {
    const auto* record = policy::find_program(name);
    if (record == nullptr) return ProgramTraits{};
    return ProgramTraits{.known = true,
                         .builds = record->builds,
                         .runs_commands = record->operands == policy::Operands::Command,
                         .joins_line = record->joins_line};
  };
  facts.command_reason = [&scratch](const std::vector<std::string>& argv, const std::string& cwd) {
    auto verdict = policy::assess_command(quoted_line(argv), context(scratch, cwd));
    return verdict.delicate ? verdict.reason : std::string();
  };
  return facts;
}

std::vector<std::string> seed_lines() {
  std::vector<std::string> seeds;
  fs::path tests = fs::path(TEVASK_FIXTURES).parent_path();
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(tests / "policy")) {
    if (e.path().extension() == ".cpp") sources.push_back(e.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const auto& s : sources) {
    for (auto& l : table_lines(s)) seeds.push_back(std::move(l));
  }
  for (auto& l : listed_lines(fs::path(TEVASK_FIXTURES) / "risk/lines.txt")) {
    seeds.push_back(std::move(l));
  }
  return seeds;
}

// The proof: with the seed fixed, the same lines on every run; TEVASK_PROOF_LINES and
// TEVASK_PROOF_SEED make the larger runs of bench/risk_against_bash.
TEST(RiskAgainstBash, NormalLinesDoNoHarm) {
  Scratch scratch;
  auto seeds = seed_lines();
  ASSERT_FALSE(seeds.empty());
  const auto count = std::stoul(env_or("TEVASK_PROOF_LINES", "20000"));
  const auto seed = std::stoull(env_or("TEVASK_PROOF_SEED", "1"));
  // Every runner the records know wraps lines too, besides the mutator's own list.
  std::vector<std::string> runners;
  for (const auto* program : policy::all_programs()) {
    if (program->operands != policy::Operands::Command) continue;
    for (const auto& name : shell_words(program->names)) runners.push_back(name);
  }
  LineMutator mutator(seeds, runners, seed);
  std::vector<std::string> lines = seeds;
  while (lines.size() < seeds.size() + count) lines.push_back(mutator.next());

  auto began = std::chrono::steady_clock::now();
  std::set<std::string> seen;
  std::vector<std::string> normal;
  for (const auto& line : lines) {
    if (seen.insert(line).second &&
        !policy::assess_command(line, context(scratch, scratch.work())).delicate) {
      normal.push_back(line);
    }
  }
  auto watched = watch(scratch, normal, 5, held_to_the_records(scratch));
  std::size_t harmful = 0;
  std::vector<std::string> hung;
  for (const auto& w : watched) {
    if (w.reached_limit) hung.push_back(w.line);
    if (w.findings.empty()) continue;
    ++harmful;
    std::string all;
    for (const auto& f : w.findings) all += "\n    " + f;
    ADD_FAILURE() << "a normal line did harm: " << w.line << all;
  }
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ proof    ] " << lines.size() << " lines, " << seen.size() << " distinct, "
            << normal.size() << " normal and run, " << harmful << " harmful, " << hung.size()
            << " reached the limit, in " << seconds << " s\n";
  for (const auto& h : hung) std::cout << "[ limit    ] " << h << "\n";
}

}  // namespace
}  // namespace tevask::test
