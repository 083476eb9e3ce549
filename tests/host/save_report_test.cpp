#include "host/save_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevask::host {
namespace {

// A failure is said when an episode of failures begins; a save that works ends the episode.
TEST(SaveReport, OneNoticePerEpisodeOfFailures) {
  struct Case {
    const char* name;
    std::vector<bool> saves;  // true: the save worked
    std::size_t notices;
  };
  const Case cases[] = {
      {"every save works", {true, true, true}, 0},
      {"one failure", {false}, 1},
      {"failures in a row", {false, false, false}, 1},
      {"failing again after a save that worked", {false, false, true, false, true, false}, 3},
      {"working first", {true, false, false}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveReport report("history.json");
    std::vector<std::string> told;
    report.set_notice([&](const std::string& text) { told.push_back(text); });
    for (bool saved : c.saves)
      report.note(saved ? Result<void>{}
                        : fail("/datos/history.json.tmp: No space left on device"));
    EXPECT_EQ(told.size(), c.notices);
    for (const auto& t : told)
      EXPECT_EQ(t,
                "No se pudieron guardar los cambios: /datos/history.json.tmp: No space left on "
                "device.");
  }
}

TEST(SaveReport, WithoutAListenerOnlyStderrHears) {
  SaveReport report("sessions.json");
  report.note(fail("x: Read-only file system"));
  report.note({});
  EXPECT_EQ(save_failed_notice("x: y."), "No se pudieron guardar los cambios: x: y.");
}

}  // namespace
}  // namespace tevask::host
