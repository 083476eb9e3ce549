#include "outputs/search.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include <fmt/format.h>

#include <fstream>

#include "activities/store.hpp"
#include "outputs/log_folder.hpp"
#include "support/temp_dir.hpp"

namespace tevask::outputs {
namespace {

namespace fs = std::filesystem;
using testing::LogFolder;
using testing::touch;

// The matches of one file's text for an already lower-cased query.
std::vector<LineMatch> matches_in(const std::string& content, std::string_view query,
                                  std::size_t limit = kMatchesPerLog) {
  test::TempDir dir;
  auto path = dir.path() / "x.log";
  touch(path, content);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  auto found = search_log(fd, query, limit);
  ::close(fd);
  return found;
}

TEST(SearchLog, MatchesLinesAsTheirLowerCasedTextReads) {
  const std::string filler(300 * 1024, 'x');  // pushes a line across the 256 KiB read
  struct Case {
    const char* name;
    std::string content;
    std::string query;
    std::vector<LineMatch> expected;
  };
  const std::vector<Case> cases = {
      {"upper case in the line", "uno\nDos ERROR aquí\n", "error", {{2, "Dos ERROR aquí"}}},
      {"the carriage return stays, the last line needs no line feed",
       "a\r\nfin sin salto ERR",
       "err",
       {{2, "fin sin salto ERR"}}},
      {"bad bytes read as U+FFFD", "x \xff ab\n", "ab", {{1, "x \xEF\xBF\xBD ab"}}},
      {"a query outside ASCII against a line of capitals",
       "CAMIÓN\ncamion\n",
       "camión",
       {{1, "CAMIÓN"}}},
      {"a dotted capital I lowers to i and a dot", "NO\nA\xC4\xB0\n", "ai", {{2, "A\xC4\xB0"}}},
      {"the Kelvin sign lowers to k", "10 \xE2\x84\xAA\n", "0 k", {{1, "10 \xE2\x84\xAA"}}},
      {"those two beside a query without their letters",
       "\xC4\xB0 \xE2\x84\xAA ERROR\nno\n",
       "error",
       {{1, "\xC4\xB0 \xE2\x84\xAA ERROR"}}},
      {"a query holding a line feed matches nothing", "a\nb\n", "a\nb", {}},
      {"three matches a log, one per line",
       "ab ab\nab\nab\nab\n",
       "ab",
       {{1, "ab ab"}, {2, "ab"}, {3, "ab"}}},
      {"line numbers count across reads",
       "a\n" + filler + "\nb\n" + filler + "hit\n",
       "hit",
       {{4, std::string(300, 'x')}}},
      {"a line longer than a read",
       filler + "hit" + filler + "\nhit\n",
       "hit",
       {{1, std::string(300, 'x')}, {2, "hit"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_in(c.content, c.query), c.expected) << c.name;
  // Sixteen places are tried at once: a hit at any of them, or in the bytes after the last
  // whole sixteen, with near misses around it.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    std::string line =
        std::string(pad, '.') + "10:4 zQ-10:4Zq-10:41 ZQ-7" + std::string(pad % 7, 'z');
    EXPECT_EQ(matches_in("nada\n" + line, "10:41 zq-7"), (std::vector<LineMatch>{{2, line}}))
        << pad;
    EXPECT_EQ(matches_in(line, "10:41 zq-8"), std::vector<LineMatch>{}) << pad;
  }
}

TEST(SearchOutputs, FindsLinesNewestActivityFirstWithinTheLimits) {
  LogFolder logs;
  activities::ActivityStore store(
      std::make_shared<activities::EventHub>(std::make_shared<activities::NullEventSink>()));
  auto add = [&](std::uint64_t created, std::vector<std::string> lognames) {
    auto a = store
                 .create_activity("/p", activities::Origin::quick(), std::nullopt, std::nullopt,
                                  activities::ActivityStatus::Succeeded, "t")
                 .value();
    (void)store.with_activity(a.id, [&](activities::Activity& x) {
      x.created_at = created;
      for (auto& l : lognames) {
        activities::TermRun run;
        if (!l.empty()) run.log = l;
        x.runs.push_back(run);
      }
    });
    return a.id;
  };
  auto old_id = add(1, {"old.log"});
  auto new_id = add(2, {"", "gone.log", "new.log"});
  touch(logs.folder / "old.log", "uno xABy\n" + std::string(500, 'b') + "ab\n");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "ab " + std::to_string(i) + "\n";
  touch(logs.folder / "new.log", "bad \xff ab\r\n" + ten);

  EXPECT_TRUE(search_outputs(logs.outputs, store, " a ").empty());
  auto found = search_outputs(logs.outputs, store, "AB");
  std::vector<OutputMatch> expected = {{new_id, 2, 1, "bad \xEF\xBF\xBD ab\r"},
                                       {new_id, 2, 2, "ab 0"},
                                       {new_id, 2, 3, "ab 1"},
                                       {old_id, 0, 1, "uno xABy"},
                                       {old_id, 0, 2, std::string(300, 'b')}};
  EXPECT_EQ(found, expected);

  // Output still in the buffer of a running command is found; the search stops at 100.
  (void)add(3, {"busy-9.log"});
  EXPECT_EQ(logs.outputs.append_output_log("busy", 9, "pendiente ab\n"), "busy-9.log");
  found = search_outputs(logs.outputs, store, "pendiente");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "pendiente ab");
  for (int i = 0; i < 40; ++i) {
    auto name = fmt::format("many{}.log", i);
    touch(logs.folder / name, "ab\nab\nab\nab\n");
    (void)add(10 + static_cast<std::uint64_t>(i), {name});
  }
  found = search_outputs(logs.outputs, store, "ab");
  ASSERT_EQ(found.size(), 100u);
  EXPECT_EQ(found[0].id, store.list_activities().back().id);

  // Given a folder, only its activities' logs are read, however many the others hold.
  auto other = store
                   .create_activity("/q", activities::Origin::quick(), std::nullopt, std::nullopt,
                                    activities::ActivityStatus::Succeeded, "t")
                   .value();
  (void)store.with_activity(other.id, [&](activities::Activity& x) {
    x.created_at = 1;
    activities::TermRun run;
    run.log = "q.log";
    x.runs.push_back(run);
  });
  touch(logs.folder / "q.log", "otra ab\n");
  EXPECT_EQ(search_outputs(logs.outputs, store, "ab", "/q/"),
            (std::vector<OutputMatch>{{other.id, 0, 1, "otra ab"}}));
  found = search_outputs(logs.outputs, store, "ab", "/p");
  EXPECT_EQ(found.size(), 100u);
  EXPECT_TRUE(std::none_of(found.begin(), found.end(),
                           [&](const OutputMatch& m) { return m.id == other.id; }));
  EXPECT_TRUE(search_outputs(logs.outputs, store, "ab", "/otra").empty());
}

// The logs are read several at a time; the answer is still the one of a search that reads them
// one by one, newest activity first, ties in store order.
TEST(SearchOutputs, ManyLogsGiveTheOrderOfOneByOneReading) {
  LogFolder logs;
  activities::ActivityStore store(
      std::make_shared<activities::EventHub>(std::make_shared<activities::NullEventSink>()));
  std::vector<OutputMatch> expected;
  std::vector<std::string> ids;
  constexpr int kLogs = 80;
  for (int i = 0; i < kLogs; ++i) {
    auto a = store
                 .create_activity("/p", activities::Origin::quick(), std::nullopt, std::nullopt,
                                  activities::ActivityStatus::Succeeded, "t")
                 .value();
    auto name = fmt::format("l{}.log", i);
    // Pairs of activities share a creation time; every third log holds nothing.
    std::string content = i % 3 == 2 ? "nada\n" : fmt::format("x\nbusca {}\nBUSCA otra\n", i);
    touch(logs.folder / name, content);
    (void)store.with_activity(a.id, [&](activities::Activity& x) {
      x.created_at = static_cast<std::uint64_t>(i / 2);
      activities::TermRun run;
      run.log = name;
      x.runs.push_back(run);
    });
    ids.push_back(a.id);
  }
  for (int pair = kLogs / 2 - 1; pair >= 0; --pair)
    for (int i : {2 * pair, 2 * pair + 1}) {
      if (i % 3 == 2) continue;
      expected.push_back({ids[i], 0, 2, fmt::format("busca {}", i)});
      expected.push_back({ids[i], 0, 3, "BUSCA otra"});
    }
  expected.resize(std::min<std::size_t>(expected.size(), kMatchesInAll));
  EXPECT_EQ(search_outputs(logs.outputs, store, "Busca"), expected);
}

}  // namespace
}  // namespace tevask::outputs
