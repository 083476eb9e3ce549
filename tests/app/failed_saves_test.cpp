// Saves that cannot reach the disk, through tevask-headless in a private mount namespace: the
// data folder read-only, or the run-log folder full. Commands still answer; each file's failure
// is said once on stderr and once to the page; the files stay whole; a log that could not be
// written is named by no run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/process.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::slurp;

// unshare's arguments for a mount namespace of our own: a user namespace too when not root.
std::vector<std::string> unshare_args() {
  std::vector<std::string> args{"/usr/bin/unshare"};
  if (::geteuid() != 0) args.emplace_back("-Ur");
  args.emplace_back("-m");
  args.emplace_back("--");
  return args;
}

bool private_mounts_work() {
  host::ChildSpec child;
  auto args = unshare_args();
  child.program = args.front();
  child.args.assign(args.begin() + 1, args.end());
  child.args.insert(child.args.end(), {"sh", "-c", "mount -t tmpfs none /mnt"});
  auto ran = host::run_child(child, {.timeout = std::chrono::seconds(30)});
  return ran && !ran->timed_out && host::exit_code(ran->status) == 0;
}

// The program with `script` run first in its own mount namespace; "$0" is `dir`.
std::vector<std::string> mounted(const std::string& script, const fs::path& dir) {
  auto args = unshare_args();
  args.insert(args.end(), {"sh", "-c", script + " && exec \"$@\"", dir.string()});
  return args;
}

std::vector<std::string> notices(test::Headless& h) {
  std::vector<std::string> out;
  for (const auto& line : h.others())
    if (line.value("event", "") == "tevask://notice") out.push_back(line["payload"]);
  return out;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class FailedSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!private_mounts_work()) GTEST_SKIP() << "no private mount namespace on this machine";
    fs::create_directories(dir / "outputs");
    fs::create_directories(work);
    // The integration scripts go to the runtime folder when the data folder takes nothing.
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  test::Headless::Options options(const std::string& script) {
    return {.data_home = data.path(),
            .env = {{"SHELL", "/usr/bin/bash"}, {"XDG_RUNTIME_DIR", runtime.string()}},
            .wrapper = mounted(script, dir),
            .stderr_file = errors};
  }

  Json wait_notice(test::Headless& h, const std::string& file) {
    return h.wait_for([&](const Json& l) {
      return l.value("event", "") == "tevask://notice" &&
             l["payload"].get<std::string>().find(file) != std::string::npos;
    });
  }
  Json wait_typed(test::Headless& h, const std::string& command) {
    auto line = h.wait_for([&](const Json& l) {
      return l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "snapshot" &&
             l["payload"]["activity"]["title"] == command &&
             l["payload"]["activity"]["status"] == "succeeded";
    });
    return line.is_null() ? line : line["payload"]["activity"];
  }
  std::string open_session(test::Headless& h) {
    auto id = h.ok("open_session", {{"folder", work.string()}})["id"].get<std::string>();
    EXPECT_FALSE(h.wait_for([&](const Json& l) {
                    return l.value("event", "") == "tevask://activity" &&
                           l["payload"]["kind"] == "session" &&
                           l["payload"]["session"]["id"] == id &&
                           l["payload"]["session"]["tracked"] == true;
                  }).is_null());
    return id;
  }

  test::TempDir data;
  fs::path dir = data.path() / "com.tevask.terminal";
  fs::path work = data.path() / "proyecto";
  fs::path errors = data.path() / "stderr.txt";
  fs::path runtime = data.path() / "run";
};

TEST_F(FailedSaves, AReadOnlyDataFolderIsSaidOncePerFileAndLeavesTheFilesWhole) {
  const std::string settings = R"({"onboardingDone":true,"aiAutonomy":"ask"})";
  const std::string history = "[]";
  const std::string sessions = "[]";
  test::write_file(dir / "settings.json", settings);
  test::write_file(dir / "history.json", history);
  test::write_file(dir / "sessions.json", sessions);
  test::Headless h(options(R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0")"));

  // The change holds for the run and the command answers as always; the page is told.
  EXPECT_TRUE(h.ok("set_ai_autonomy", {{"autonomy", "auto"}}).is_null());
  auto said = wait_notice(h, "settings.json");
  ASSERT_FALSE(said.is_null());
  auto text = said["payload"].get<std::string>();
  EXPECT_TRUE(text.starts_with("No se pudieron guardar los cambios: ")) << text;
  EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(".")) << text;
  EXPECT_EQ(h.ok("get_app_state")["aiAutonomy"], "auto");

  auto session = open_session(h);
  h.ok("rename_terminal", {{"id", session}, {"name", "Pruebas"}});
  EXPECT_FALSE(wait_notice(h, "sessions.json").is_null());
  h.ok("term_write", {{"id", session}, {"data", "echo hola\r"}});
  auto ran = wait_typed(h, "echo hola");
  ASSERT_FALSE(ran.is_null());
  EXPECT_TRUE(ran["runs"][0].value("log", Json()).is_null()) << "no log could be created";
  EXPECT_FALSE(wait_notice(h, "history.json").is_null());
  // The run without its log is said too, naming the command.
  EXPECT_FALSE(wait_notice(h, "«echo hola»").is_null());

  // More of every kind of change: the same failure of a file is not said again, nor at the
  // exit; each run that loses its log is.
  EXPECT_TRUE(h.ok("set_ai_autonomy", {{"autonomy", "ask"}}).is_null());
  h.ok("rename_terminal", {{"id", session}, {"name", "Otra vez"}});
  h.ok("term_write", {{"id", session}, {"data", "echo adios\r"}});
  ASSERT_FALSE(wait_typed(h, "echo adios").is_null());
  EXPECT_EQ(h.close(), 0);

  auto told = notices(h);
  EXPECT_EQ(told.size(), 5u) << ::testing::PrintToString(told);
  EXPECT_EQ(std::count(told.begin(), told.end(),
                       "No se pudo guardar en un archivo la salida de «echo adios»: solo queda la "
                       "que muestra el bloque."),
            1);
  auto log = slurp(errors);
  EXPECT_EQ(count(log, "not saved"), 3u) << log;
  for (const char* file : {"settings.json", "sessions.json", "history.json"})
    EXPECT_EQ(count(log, std::string("tevask: ") + file + " not saved"), 1u) << log;
  EXPECT_EQ(slurp(dir / "settings.json"), settings);
  EXPECT_EQ(slurp(dir / "history.json"), history);
  EXPECT_EQ(slurp(dir / "sessions.json"), sessions);
}

// A full run-log folder: the log is created, its output cannot be written, and the run keeps
// no name of a file that does not hold its output; the page is told.
TEST_F(FailedSaves, ALogThatCouldNotBeWrittenIsNamedByNoRun) {
  test::Headless h(options(R"(mount -t tmpfs -o size=64k none "$0/outputs")"));
  auto session = open_session(h);
  const std::string flood = "yes tevask | head -c 400000";
  h.ok("term_write", {{"id", session}, {"data", flood + "\r"}});
  auto ran = wait_typed(h, flood);
  ASSERT_FALSE(ran.is_null());
  ASSERT_EQ(ran["runs"].size(), 1u);
  EXPECT_TRUE(ran["runs"][0].value("log", Json()).is_null()) << ran["runs"][0]["log"];
  EXPECT_EQ(h.err("open_output", {{"id", ran["id"]}, {"run", 0}}).empty(), false);
  EXPECT_FALSE(wait_notice(h, "«" + flood + "»").is_null());
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
