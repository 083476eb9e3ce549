// The window program started where it cannot show a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.hpp"
#include "platform/programs.hpp"
#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

// The program under `wrapper` (variables and a command to start it), with no display and no
// session bus of the test's own.
Result<ChildOutput> start_window(const test::TempDir& data, std::vector<std::string> wrapper) {
  ChildSpec child;
  child.program = "/usr/bin/env";
  child.args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS"};
  child.args.insert(child.args.end(), wrapper.begin(), wrapper.end());
  child.args.push_back(TEVASK_WINDOW_BIN);
  child.env = {{"XDG_DATA_HOME", data.path().string()},
               {"HOME", data.path().string()},
               // GTK keeps memory until exit; only the exit status and the message count here.
               {"ASAN_OPTIONS", "detect_leaks=0"}};
  return run_child(child, {.timeout = std::chrono::seconds(60)});
}

TEST(WindowStart, WithoutADisplayOrBusItSaysSoAndEndsWith101) {
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;
    std::string cause;
  };
  std::vector<Case> cases = {
      // The display is named first: without one no window could appear, bus or not.
      {"no display and no session bus",
       {},
       "no se pudo iniciar Tevask: no hay pantalla: ni DISPLAY ni WAYLAND_DISPLAY dicen cuál "
       "usar; no hay bus de sesión: "},
  };
  if (platform::find_executable("dbus-run-session"))
    cases.push_back({"a bus but no display",
                     {"dbus-run-session", "--"},
                     "no se pudo iniciar Tevask: no hay pantalla: ni DISPLAY ni WAYLAND_DISPLAY "
                     "dicen cuál usar\n"});
  if (platform::find_executable("dbus-run-session"))
    cases.push_back({"a display that is not there",
                     {"DISPLAY=:9876", "dbus-run-session", "--"},
                     "no se pudo iniciar Tevask: no hay pantalla: no se pudo abrir «:9876»\n"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir data;
    auto ran = start_window(data, c.wrapper);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_FALSE(ran->timed_out);
    EXPECT_EQ(exit_code(ran->status), 101) << ran->err;
    EXPECT_NE(ran->err.find(c.cause), std::string::npos) << ran->err;
    EXPECT_EQ(ran->err.find("Gtk-WARNING"), std::string::npos) << ran->err;
    EXPECT_EQ(ran->out, "");
  }
}

}  // namespace
}  // namespace tevask::host
