/*
 * Drives the app through test::Headless over a temporary data folder and checks both sides of its
 * commands: the answers they give and the files they leave. A test typically writes settings,
 * history or sessions first, starts the app, sends commands with ok or err, and closes it before
 * starting again on the same data. The subjects are the initial snapshot, the sidebar list,
 * workspaces with their terminals, and the conversion of plain folders into workspaces, including
 * the case where it cannot be saved.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "activities/activity.hpp"
#include "host/files.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// A workspace id is ws- and a version 4 UUID without its dashes: 12 digits, a 4, 3 digits, one of
// 8, 9, a or b, and 15 more, 32 in all. regex_match has to cover the whole string, so a longer id
// or a path does not pass.
bool is_workspace_id(const Json& v) {
  static const std::regex id("ws-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  return v.is_string() && std::regex_match(v.get<std::string>(), id);
}

// Each test gets a new object and with it two new folders: data holds what the app stores, work
// the folders the tests open. Nothing carries over from one test to the next.
class AppCommands : public ::testing::Test {
 protected:
  fs::path dir() const { return data.path() / "com.tevask.terminal"; }
  // Reads the file itself, not what the running app has in memory. A file that does not parse is
  // reported as a failure and gives null, since an ASSERT cannot be used in a function that
  // returns a value.
  Json settings_on_disk() const {
    auto parsed = json::parse(slurp(dir() / "settings.json"));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed ? *parsed : Json();
  }
  // Called before the app starts. It also creates the data folder, which write_history_of does not
  // do itself. A failed ASSERT ends this function only, and the test goes on.
  void write_settings(const Json& s) {
    fs::create_directories(dir());
    ASSERT_TRUE(host::write_atomic(dir() / "settings.json", json::dump_pretty(s)));
  }
  // A history of one finished activity of `folder`; gives the text written.
  std::string write_history_of(const fs::path& folder) {
    activities::Activity a;
    a.id = "11111111-1111-4111-8111-111111111111";
    a.folder = folder.string();
    a.title = "Ver archivos grandes";
    a.status = activities::ActivityStatus::Succeeded;
    a.created_at = 1700000000000;
    // serialize appends one object to the string, so the brackets around it make the array that
    // history.json holds. The text is returned so that a test can compare the backup with it byte
    // for byte.
    std::string history = "[";
    activities::serialize(a, history);
    history += "]";
    EXPECT_TRUE(host::write_atomic(dir() / "history.json", history));
    return history;
  }

  test::TempDir data;
  test::TempDir work;
};

TEST_F(AppCommands, TheSnapshotHasEveryMemberInOrder) {
  test::Headless h({.data_home = data.path()});
  auto snapshot = h.ok("get_app_state");
  std::vector<std::string> keys;
  // Iteration yields the keys in the order of the answer, so a member that moves fails just like
  // one that is missing.
  for (const auto& [k, v] : snapshot.items()) keys.push_back(k);
  const std::vector<std::string> expected = {"onboardingDone",
                                             "activeProvider",
                                             "folder",
                                             "folders",
                                             "providers",
                                             "platform",
                                             "shell",
                                             "catalog",
                                             "activities",
                                             "sessions",
                                             "savedTerminals",
                                             "commands",
                                             "folderMeta",
                                             "trustedScripts",
                                             "shareCommandNames",
                                             "shareProjectContext",
                                             "aiReadAccess",
                                             "agent",
                                             "aiAutonomy",
                                             "autostart",
                                             "favorites",
                                             "recentDirs",
                                             "shellChoice",
                                             "shells",
                                             "sessionLook",
                                             "restoreTerminals"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(snapshot["platform"], "linux");
  EXPECT_EQ(snapshot["folder"], nullptr);
  ASSERT_EQ(snapshot["providers"].size(), 5u);
  EXPECT_EQ(snapshot["providers"][4]["id"], "local");
  EXPECT_EQ(snapshot["providers"][4]["baseUrl"], "http://localhost:11434");
  EXPECT_EQ(snapshot["catalog"][1]["id"], "revisar_cambios_git");
  EXPECT_FALSE(fs::exists(dir() / "settings.json"));  // nothing to repair, nothing saved
  h.close();
}

TEST_F(AppCommands, LastFolderIsRepairedToTheFirstUsableEntry) {
  // lastFolder has the form of a workspace id but is not in the list. The first entry takes its
  // place, and reading the file while the app still runs shows that the repair is saved by the
  // time get_app_state answers.
  write_settings(
      {{"folders", {"ws-00000000000040008000000000000001", "ws-00000000000040008000000000000002"}},
       {"lastFolder", "ws-ffffffffffff4fff8fffffffffffffff"}});
  test::Headless h({.data_home = data.path()});
  auto snapshot = h.ok("get_app_state");
  EXPECT_EQ(snapshot["folder"], "ws-00000000000040008000000000000001");
  EXPECT_EQ(settings_on_disk()["lastFolder"], "ws-00000000000040008000000000000001");
  h.close();
}

TEST_F(AppCommands, SidebarCommandsChangeAndSaveTheList) {
  auto a = work.path() / "a", b = work.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  write_settings({{"folders", Json::array()}});
  test::Headless h({.data_home = data.path()});

  auto opened = h.ok("open_folder", {{"folder", "  " + a.string() + "  "}});
  EXPECT_EQ(opened, (Json{{"folder", a.string()}, {"folders", {a.string()}}}));
  // Another spelling of the same folder selects the existing entry.
  auto again = h.ok("open_folder", {{"folder", a.string() + "/"}});
  EXPECT_EQ(again["folders"].size(), 1u);
  // Pinning adds at the end without selecting, and pinning again leaves one entry; lastFolder
  // below is still a.
  EXPECT_EQ(h.ok("pin_folder", {{"folder", b.string()}}), Json({a.string(), b.string()}));
  EXPECT_EQ(h.ok("pin_folder", {{"folder", b.string()}}), Json({a.string(), b.string()}));
  // The move is clamped to the list: b at index 1 with delta -5 would land on -4 and ends at 0. An
  // unknown folder just gets the list back unchanged.
  EXPECT_EQ(h.ok("move_folder", {{"folder", b.string()}, {"delta", -5}}),
            Json({b.string(), a.string()}));
  EXPECT_EQ(h.ok("move_folder", {{"folder", "/nope"}, {"delta", 1}}),
            Json({b.string(), a.string()}));
  // The ws- prefix makes this a workspace id and not a path, hence the message about a session.
  EXPECT_EQ(h.err("open_folder", {{"folder", "ws-no"}}), "Esa sesión ya no existe.");
  EXPECT_EQ(h.err("open_folder", {{"folder", "   "}}), "Primero elige una carpeta.");
  EXPECT_EQ(settings_on_disk()["folders"], Json({b.string(), a.string()}));
  EXPECT_EQ(settings_on_disk()["lastFolder"], a.string());

  // a was the selected folder, so removing it passes the selection to b, the one left.
  auto unpinned = h.ok("unpin_folder", {{"folder", a.string()}});
  EXPECT_EQ(unpinned, (Json{{"folder", b.string()}, {"folders", {b.string()}}}));
  EXPECT_EQ(h.ok("complete_onboarding", {{"provider", "claude"}}), nullptr);
  EXPECT_EQ(settings_on_disk()["onboardingDone"], true);
  EXPECT_EQ(settings_on_disk()["activeProvider"], "claude");
  h.close();
}

TEST_F(AppCommands, WorkspacesAreCreatedFoundAndDeleted) {
  auto project = work.path() / "Proyecto";
  fs::create_directories(project);
  test::Headless h({.data_home = data.path(), .home = work.path()});

  auto created =
      h.ok("create_workspace", {{"dir", " " + project.string() + " "}, {"name", " Web "}});
  ASSERT_TRUE(is_workspace_id(created["folder"])) << created.dump();
  auto id = created["folder"].get<std::string>();
  EXPECT_EQ(created["folderMeta"][id],
            (Json{{"alias", "Web"}, {"color", nullptr}, {"dir", project.string()}}));

  // The same folder, spelled otherwise, finds the workspace instead of making another.
  auto found = h.ok("open_dir", {{"dir", project.string() + "/"}});
  EXPECT_EQ(found["folder"], id);
  EXPECT_EQ(found["folders"].size(), 1u);

  EXPECT_EQ(h.err("create_workspace", {{"name", std::string(41, 'n')}}),
            "El nombre es demasiado largo (máximo 40 caracteres).");
  // Both arguments are wrong here and the answer is about the folder: dir is checked before name.
  EXPECT_EQ(h.err("create_workspace", {{"dir", "rel/dir"}, {"name", std::string(41, 'n')}}),
            "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su "
            "ubicación.");
  // Six times ñandú with a space and then ñan is 39 characters but 52 bytes in UTF-8, so the limit
  // of 40 has to count characters. A null dir falls back to the home folder, set to work above.
  auto home = h.ok("create_workspace",
                   {{"dir", nullptr}, {"name", "ñandú ñandú ñandú ñandú ñandú ñandú ñan"}});
  EXPECT_EQ(home["folderMeta"][home["folder"].get<std::string>()]["dir"], work.path().string());

  auto deleted = h.ok("delete_workspace", {{"folder", id}});
  EXPECT_EQ(deleted["folders"], Json({home["folder"]}));
  EXPECT_EQ(deleted["folder"], home["folder"]);
  EXPECT_FALSE(settings_on_disk()["folderMeta"].contains(id));
  h.close();
}

TEST_F(AppCommands, PlainFoldersBecomeWorkspacesOnce) {
  auto web = work.path() / "web";
  fs::create_directories(web);
  // The metadata key has a trailing slash and the folder has not; the alias must still be found,
  // so the two cannot be matched as plain equal strings.
  write_settings({{"folders", {web.string()}},
                  {"folderMeta", {{web.string() + "/", {{"alias", "Web"}}}}},
                  {"lastFolder", web.string()}});
  std::string original = slurp(dir() / "settings.json");
  std::string converted_id;
  {
    test::Headless h({.data_home = data.path()});
    auto s = h.ok("get_app_state");
    ASSERT_EQ(s["folders"].size(), 1u);
    ASSERT_TRUE(is_workspace_id(s["folders"][0]));
    converted_id = s["folders"][0];
    EXPECT_EQ(s["folder"], converted_id);
    EXPECT_EQ(
        s["folderMeta"],
        (Json{{converted_id, {{"alias", "Web"}, {"color", nullptr}, {"dir", web.string()}}}}));
    EXPECT_EQ(s["favorites"], Json({web.string()}));
    h.close();
  }
  EXPECT_EQ(slurp(dir() / "settings.antes-de-sesiones.json"), original);
  {
    test::Headless h({.data_home = data.path()});
    EXPECT_EQ(h.ok("get_app_state")["folders"], Json({converted_id}));
    h.close();
  }
  // The second start must leave the copy alone: written again, it would hold the settings already
  // converted and the original would be lost.
  EXPECT_EQ(slurp(dir() / "settings.antes-de-sesiones.json"), original);
}

TEST_F(AppCommands, AFolderOnTheCommandLineOpensAsAWorkspace) {
  auto project = work.path() / "cli";
  fs::create_directories(project);
  // The argument with a dash and the one that names nothing are passed over, which leaves cli. It
  // is a relative path and only exists under work, which is why cwd is set.
  test::Headless h(
      {.data_home = data.path(), .args = {"-x", "no-existe", "cli"}, .cwd = work.path()});
  auto s = h.ok("get_app_state");
  ASSERT_EQ(s["folders"].size(), 1u);
  auto id = s["folders"][0].get<std::string>();
  EXPECT_EQ(s["folder"], id);
  EXPECT_EQ(s["folderMeta"][id]["dir"], fs::canonical(project).string());
  h.close();
}

}  // namespace
}  // namespace tevask

namespace tevask {
namespace {

TEST_F(AppCommands, ANewWorkspaceOpensItsFirstTerminalAndDeletingItClosesIt) {
  test::Headless h({.data_home = data.path(), .home = work.path()});
  auto created = h.ok("create_workspace", {{"dir", work.path().string()}});
  auto id = created["folder"].get<std::string>();
  // Only lines with an event are looked into, and a session whose shell is still empty is passed
  // over, so the checks below start from a terminal that has one.
  auto opened = h.wait_for([&](const Json& l) {
    return l.contains("event") && l["payload"]["kind"] == "session" &&
           l["payload"]["session"]["folder"] == id && !l["payload"]["session"]["shell"].empty();
  });
  auto session_id = opened["payload"]["session"]["id"];
  auto snapshot = h.ok("get_app_state");
  ASSERT_EQ(snapshot["sessions"].size(), 1u);
  EXPECT_EQ(snapshot["sessions"][0]["id"], session_id);
  auto shells = h.ok("tool_shells");
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(shells.begin().value(), session_id);

  h.ok("delete_workspace", {{"folder", id}});
  // The end of the terminal is announced by an event. The counts are read after it, so they do not
  // depend on whether the shell is gone when delete_workspace answers.
  h.wait_for([&](const Json& l) {
    return l.contains("event") && l["payload"]["kind"] == "sessionClosed" &&
           l["payload"]["id"] == session_id;
  });
  EXPECT_EQ(h.ok("get_app_state")["sessions"].size(), 0u);
  EXPECT_EQ(h.ok("tool_shells"), Json::object());
  h.close();
}

}  // namespace
}  // namespace tevask

namespace tevask {
namespace {

// When settings.json cannot record the new workspace ids, nothing else is pointed at them:
// the next start converts again and must find the activities where they were.
TEST_F(AppCommands, AConversionPointsActivitiesSavedSessionsAndAutostartAtTheNewWorkspace) {
  auto web = work.path() / "web";
  auto other = work.path() / "other";
  fs::create_directories(web);
  fs::create_directories(other);
  // Only web is listed in folders. other appears in autostart and in a saved session without being
  // in the sidebar, so it serves as the control: its path must come through the conversion
  // untouched.
  write_settings({{"folders", {web.string()}},
                  {"lastFolder", web.string()},
                  {"autostart",
                   {{{"folder", web.string()}, {"command", "npm run dev"}},
                    {{"folder", other.string()}, {"command", "make"}}}}});
  const std::string history = write_history_of(web);
  const std::string sessions = json::dump(
      Json::array({{{"id", "s1"}, {"folder", web.string()}, {"number", 1}, {"cwd", web.string()}},
                   {{"id", "s2"}, {"folder", other.string()}, {"number", 1}}}));
  ASSERT_TRUE(host::write_atomic(dir() / "sessions.json", sessions));
  const std::string settings_before = slurp(dir() / "settings.json");

  std::string id;
  {
    test::Headless h({.data_home = data.path()});
    auto s = h.ok("get_app_state");
    ASSERT_EQ(s["folders"].size(), 1u);
    ASSERT_TRUE(is_workspace_id(s["folders"][0])) << s["folders"].dump();
    id = s["folders"][0];
    ASSERT_EQ(s["activities"].size(), 1u);
    EXPECT_EQ(s["activities"][0]["folder"], id);
    EXPECT_EQ(s["activities"][0]["dir"], web.string()) << "the old folder stays as its dir";
    EXPECT_EQ(s["autostart"], (Json::array({{{"folder", id}, {"command", "npm run dev"}},
                                            {{"folder", other.string()}, {"command", "make"}}})));
    std::vector<std::pair<std::string, std::string>> dormant;
    for (const auto& t : s["savedTerminals"]) dormant.emplace_back(t["id"], t["folder"]);
    EXPECT_EQ(dormant, (std::vector<std::pair<std::string, std::string>>{{"s1", id},
                                                                         {"s2", other.string()}}));
    h.close();
  }
  // Every file as it was before, kept once beside it; the files themselves follow the ids.
  EXPECT_EQ(slurp(dir() / "settings.antes-de-sesiones.json"), settings_before);
  EXPECT_EQ(slurp(dir() / "history.antes-de-sesiones.json"), history);
  EXPECT_EQ(slurp(dir() / "sessions.antes-de-sesiones.json"), sessions);
  // The app is closed by now, so these are the files it left. They have to carry the same id as
  // the snapshot, or the next start would find the activity and the terminal under a folder that
  // is no longer listed.
  auto saved_history = json::parse(slurp(dir() / "history.json"));
  ASSERT_TRUE(saved_history);
  EXPECT_EQ((*saved_history)[0]["folder"], id);
  auto saved_sessions = json::parse(slurp(dir() / "sessions.json"));
  ASSERT_TRUE(saved_sessions);
  std::vector<std::string> folders;
  for (const auto& t : *saved_sessions) folders.push_back(t["folder"]);
  EXPECT_EQ(folders, (std::vector<std::string>{id, other.string()}));
}

TEST_F(AppCommands, AConversionThatCannotBeSavedChangesNothing) {
  auto web = work.path() / "web";
  fs::create_directories(web);
  write_settings({{"folders", {web.string()}}, {"lastFolder", web.string()}});
  // write_settings has already put the starting file in place, so it is the app's own save that
  // runs into this directory.
  fs::create_directories(dir() / "settings.json.tmp");  // the save's temporary file cannot be made
  (void)write_history_of(web);
  {
    test::Headless h({.data_home = data.path()});
    auto s = h.ok("get_app_state");
    // The app still starts and answers with the plain path, and the activity keeps it too, both in
    // the snapshot and in history.json after closing.
    EXPECT_EQ(s["folders"], Json({web.string()}));
    ASSERT_EQ(s["activities"].size(), 1u);
    EXPECT_EQ(s["activities"][0]["folder"], web.string());
    h.close();
  }
  auto saved = json::parse(slurp(dir() / "history.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)[0]["folder"], web.string());
}

}  // namespace
}  // namespace tevask
