/*
 * Runs the commands that change the user's preferences and compares both the answer of each call
 * and the settings saved after it. Most tests are tables looped over by one body. In tables of
 * steps a row starts from the list the previous row left, so rows cannot be reordered or removed
 * alone; tables of refusals also check that nothing was changed or written. Refusals by a
 * command's own checks are compared as whole messages, while arguments that cannot be decoded are
 * recognised by a common prefix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "commands/app_fixture.hpp"
#include "platform/shells.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using Prefs = test::AppFixture;

// n counts copies of s, not bytes. With "é" and 60 the result is 60 characters but 120 bytes in
// UTF-8, which lets the tests tell a limit in characters from one in bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Builds only the fixed start of a decoding error; the detail after the colon varies, so callers
// use starts_with. For "look" and "set_session_look" it gives "invalid args `look` for command
// `set_session_look`: ".
std::string arg_error(const std::string& key, const std::string& cmd) {
  return "invalid args `" + key + "` for command `" + cmd + "`: ";
}

// A member with a value that is not allowed is left out on its own, without an error and without
// affecting the others. {"theme": "Nord", "fontSize": 10} is stored as {"fontSize": 10}.
TEST_F(Prefs, SessionLookKeepsWhatIsAllowedAndDropsTheRest) {
  struct Case {
    const char* what;
    Json look;
    Json stored;
  };
  // Fonts are trimmed before they are judged, so outer spaces are fine but a name of only spaces
  // is dropped. The length limit is 60 characters, not bytes: 60 times "é" passes and 61 times "a"
  // does not. Sizes 10 and 20 are both kept, 9 and 21 are not.
  const Case cases[] = {
      {"theme, font with outer spaces, size",
       {{"theme", "nord"}, {"monoFont", "  Fira Code  "}, {"fontSize", 14}},
       {{"theme", "nord"}, {"monoFont", "Fira Code"}, {"fontSize", 14}}},
      {"a theme in another case or unknown is dropped",
       {{"theme", "Nord"}, {"fontSize", 10}},
       {{"fontSize", 10}}},
      {"unknown theme", {{"theme", "solarized"}, {"fontSize", 20}}, {{"fontSize", 20}}},
      {"60 accented letters are kept",
       {{"monoFont", repeat("é", 60)}},
       {{"monoFont", repeat("é", 60)}}},
      {"61 letters are dropped", {{"monoFont", repeat("a", 61)}}, Json::object()},
      {"only spaces", {{"monoFont", "   "}}, Json::object()},
      {"a family list", {{"monoFont", "Hack, monospace"}}, Json::object()},
      {"a quote", {{"monoFont", "Hack\""}}, Json::object()},
      {"a semicolon", {{"monoFont", "Hack;"}}, Json::object()},
      {"a version with a dot", {{"monoFont", "Iosevka 2.0"}}, Json::object()},
      {"letters, digits, hyphens and underscores",
       {{"monoFont", "JetBrains_Mono-2 Nerd"}},
       {{"monoFont", "JetBrains_Mono-2 Nerd"}}},
      {"sizes outside 10 to 20", {{"fontSize", 9}, {"theme", "dracula"}}, {{"theme", "dracula"}}},
      {"21", {{"fontSize", 21}}, Json::object()},
      {"nulls and unknown members", {{"theme", nullptr}, {"other", 1}}, Json::object()},
      {"empty look clears everything", Json::object(), Json::object()},
  };
  for (const auto& c : cases) {
    // Something stored first shows that the new look replaces it whole.
    app().ok("set_session_look",
             {{"look", {{"theme", "github-light"}, {"monoFont", "Hack"}, {"fontSize", 12}}}});
    // The answer must already be the filtered look, the same as the saved one, so the page can
    // show what was really kept. If looks were merged, "Hack" or 12 from the call above would show
    // up here.
    EXPECT_EQ(app().ok("set_session_look", {{"look", c.look}}), c.stored) << c.what;
    EXPECT_EQ(saved()["sessionLook"], c.stored) << c.what;
  }
}

// A size of 21 can be read and is merely dropped, but 300, -1, 12.5 and "14" fail while the
// argument is decoded. The whole call is then refused, including the valid theme next to the size.
TEST_F(Prefs, SessionLookWithAnUnreadableSizeIsRefusedWhole) {
  app().ok("set_session_look", {{"look", {{"theme", "nord"}}}});
  for (const Json& size : {Json(300), Json(-1), Json(12.5), Json("14")}) {
    auto error =
        app().err("set_session_look", {{"look", {{"theme", "dracula"}, {"fontSize", size}}}});
    EXPECT_TRUE(error.starts_with(arg_error("look", "set_session_look"))) << error;
  }
  EXPECT_TRUE(app()
                  .err("set_session_look", {{"look", "nord"}})
                  .starts_with(arg_error("look", "set_session_look")));
  // Still the look stored at the start: "dracula" came with each bad size and never got through.
  EXPECT_EQ(saved()["sessionLook"], Json({{"theme", "nord"}}));
}

// These commands share one shape: a single argument, a null answer and one member in the settings,
// so a table covers them all.
TEST_F(Prefs, SingleValuesAreStoredAndSavedEveryTime) {
  struct Case {
    const char* cmd;
    const char* key;
    Json value;
    // Name of the member in the saved settings, which differs from the argument name: "access" is
    // saved as "aiReadAccess".
    const char* setting;
  };
  const Case cases[] = {
      {"set_ai_read_access", "access", "never", "aiReadAccess"},
      {"set_ai_read_access", "access", "ask", "aiReadAccess"},
      {"set_ai_autonomy", "autonomy", "auto", "aiAutonomy"},
      {"set_share_project_context", "share", false, "shareProjectContext"},
      {"set_share_command_names", "share", false, "shareCommandNames"},
      {"set_restore_terminals", "restore", false, "restoreTerminals"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app().ok(c.cmd, {{c.key, c.value}}), Json(nullptr)) << c.cmd;
    EXPECT_EQ(saved()[c.setting], c.value) << c.cmd;
    // The same value again is written again.
    fs::remove(data_dir() / "settings.json");
    // With the file removed, the value can only be read back if the command writes even when
    // nothing changed. Skipping the save for an equal value would break this.
    app().ok(c.cmd, {{c.key, c.value}});
    EXPECT_EQ(saved()[c.setting], c.value) << c.cmd;
  }
  struct Refusal {
    const char* cmd;
    const char* key;
    Json value;
  };
  // Words are matched in their exact letter case, and a switch takes only a real boolean: neither
  // the string "true" nor null counts as one.
  const Refusal refusals[] = {
      {"set_ai_read_access", "access", "Allow"},     {"set_ai_read_access", "access", "all"},
      {"set_ai_autonomy", "autonomy", "Auto"},       {"set_share_command_names", "share", "true"},
      {"set_restore_terminals", "restore", nullptr},
  };
  for (const auto& r : refusals)
    EXPECT_TRUE(app().err(r.cmd, {{r.key, r.value}}).starts_with(arg_error(r.key, r.cmd))) << r.cmd;
  // "ask" and "auto" are the last accepted values in the table above, so the refusals left them as
  // they were.
  EXPECT_EQ(saved()["aiReadAccess"], "ask");
  EXPECT_EQ(saved()["aiAutonomy"], "auto");
}

TEST_F(Prefs, ShellMustBeOneOfTheInstalledOnes) {
  auto shells = platform::available_shells();
  // Stops the test here if the list is empty, since front() on an empty vector is undefined.
  ASSERT_FALSE(shells.empty()) << "bash is expected on PATH";
  const auto& pick = shells.front();
  // The answer is the shell's name, for showing, while the settings keep its id.
  EXPECT_EQ(app().ok("set_shell", {{"shell", pick.id}}), Json(pick.name));
  EXPECT_EQ(saved()["shell"], pick.id);

  // Ids are compared exactly. A single space is refused like an unknown shell; it does not count
  // as the empty string that selects the automatic choice below.
  for (const char* bad : {"BASH", "nope", " ", "powershell"}) {
    EXPECT_EQ(app().err("set_shell", {{"shell", bad}}), "Esa shell no está instalada.") << bad;
    EXPECT_EQ(saved()["shell"], pick.id) << bad;
  }

  // Back to the automatic choice, whichever way the page says it.
  for (const Json& automatic : {Json(""), Json(nullptr)}) {
    // A shell is picked again in each round, so that every form has something to clear.
    app().ok("set_shell", {{"shell", pick.id}});
    auto name = app().ok("set_shell", {{"shell", automatic}});
    // Which shell the automatic choice finds depends on the machine, so only a non-empty name is
    // required.
    EXPECT_TRUE(name.is_string() && !name.get<std::string>().empty());
    EXPECT_EQ(saved()["shell"], nullptr);
  }
  app().ok("set_shell", {{"shell", pick.id}});
  // Leaving the argument out works like null: it clears the shell that was just set.
  app().ok("set_shell", Json::object());
  EXPECT_EQ(saved()["shell"], nullptr);
}

// Favorites are matched by the folder they lead to, but stored as typed apart from the outer
// spaces. Turning one on removes any entry for the same folder and appends the new spelling.
TEST_F(Prefs, FavoritesHoldEachFolderOnceInItsLatestSpelling) {
  auto work = folder("work");
  auto other = folder("other");
  // The link's path shares no ending with work's, so comparing the text without resolving links
  // would list the folder twice.
  fs::create_directory_symlink(work, data_dir().parent_path() / "tree" / "link");
  auto link = (data_dir().parent_path() / "tree" / "link").string();

  struct Step {
    const char* what;
    std::string dir;
    bool on;
    Json expected;
  };
  // With W for work, O for other and L for the link, the list goes [W], [W, O], [O, W/], [O, L],
  // then stays the same for the two calls on a missing folder. Turning off W removes L, since both
  // are one folder, and turning off O leaves an empty array.
  const Step steps[] = {
      {"spaces around are not stored", "  " + work + "  ", true, {work}},
      {"a second folder goes to the end", other, true, {work, other}},
      {"another spelling replaces and moves to the end", work + "/", true, {other, work + "/"}},
      {"a link to it is the same folder", link, true, {other, link}},
      {"off for a folder not listed", missing("gone"), false, {other, link}},
      {"on for a folder that does not exist adds nothing", missing("gone"), true, {other, link}},
      {"off removes it in any spelling", work, false, {other}},
      {"the last one", other, false, Json::array()},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(app().ok("set_favorite", {{"dir", s.dir}, {"on", s.on}}), s.expected) << s.what;
    EXPECT_EQ(saved()["favorites"], s.expected) << s.what;
  }
}

// The old entry is removed before the existence check decides whether to add the new one. The
// folder cannot be resolved on disk, yet "gone/" still matches "gone", so [gone, "/"] becomes
// ["/"].
TEST_F(Prefs, AFavoriteWhoseFolderIsGoneIsRemovedByTurningItOn) {
  auto gone = missing("gone");
  seed_settings({{"favorites", {gone, "/"}}});
  EXPECT_EQ(app().ok("set_favorite", {{"dir", gone + "/"}, {"on", true}}), Json({"/"}));
}

// An entry is identified by its folder and its command together. The command is trimmed, then
// compared by exact letter case; the folder is compared loosely but stored as given. The test
// creates none of these folders, so entries have to work without them on disk.
TEST_F(Prefs, AutostartKeepsOneEntryPerFolderAndCommand) {
  auto entry = [](const std::string& folder, const std::string& command) {
    return Json{{"folder", folder}, {"command", command}};
  };
  struct Step {
    const char* what;
    std::string folder;
    std::string command;
    bool on;
    Json expected;
  };
  // "/srv/app/", "/srv/app" and "/srv/app//" count as one folder, so turning on "npm run dev"
  // again replaces the first entry and moves it behind "make". " /srv/web" keeps its leading space
  // when stored, yet the last row removes it by "/srv/web": the space matters for storage, not for
  // matching.
  const Step steps[] = {
      {"trimmed command",
       "/srv/app/",
       "  npm run dev  ",
       true,
       {entry("/srv/app/", "npm run dev")}},
      {"another command of the folder stays",
       "/srv/app",
       "make",
       true,
       {entry("/srv/app/", "npm run dev"), entry("/srv/app", "make")}},
      {"the same command again moves to the end with the new spelling",
       "/srv/app",
       "npm run dev",
       true,
       {entry("/srv/app", "make"), entry("/srv/app", "npm run dev")}},
      {"a blank command adds nothing",
       "/srv/app",
       "   ",
       true,
       {entry("/srv/app", "make"), entry("/srv/app", "npm run dev")}},
      {"the folder is not trimmed and other folders are apart",
       " /srv/web",
       "make",
       true,
       {entry("/srv/app", "make"), entry("/srv/app", "npm run dev"), entry(" /srv/web", "make")}},
      {"off with other spaces around the command",
       "/srv/app//",
       "\tnpm run dev ",
       false,
       {entry("/srv/app", "make"), entry(" /srv/web", "make")}},
      {"commands compare exactly",
       "/srv/app",
       "MAKE",
       false,
       {entry("/srv/app", "make"), entry(" /srv/web", "make")}},
      {"the last ones", "/srv/app", "make", false, {entry(" /srv/web", "make")}},
      {"empty", "/srv/web", "make", false, Json::array()},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(
        app().ok("set_autostart", {{"folder", s.folder}, {"command", s.command}, {"on", s.on}}),
        s.expected)
        << s.what;
    EXPECT_EQ(saved()["autostart"], s.expected) << s.what;
  }
}

// Folders are matched in any spelling, but names must be identical, so one call can remove several
// entries without touching a script of a similar name.
TEST_F(Prefs, UntrustScriptRemovesOnlyTheExactNameOfThatFolder) {
  auto script = [](const std::string& folder, const std::string& name) {
    return Json{{"folder", folder}, {"name", name}};
  };
  // The two "build" entries differ only in the slash after the folder. Such a pair can be in a
  // settings file, and a single call has to remove both.
  seed_settings({{"trustedScripts",
                  {script("/srv/app", "build"), script("/srv/app/", "build"),
                   script("/srv/app", "test"), script("/srv/web", "build")}}});
  struct Step {
    const char* what;
    std::string folder;
    std::string name;
    Json expected;
  };
  // "Build" and " test" leave the list whole because names are neither folded to one case nor
  // trimmed. A call that removes nothing still succeeds and answers with the current list.
  const Step steps[] = {
      {"another letter case removes nothing",
       "/srv/app",
       "Build",
       {script("/srv/app", "build"), script("/srv/app/", "build"), script("/srv/app", "test"),
        script("/srv/web", "build")}},
      {"both spellings of the folder go",
       "/srv/app/",
       "build",
       {script("/srv/app", "test"), script("/srv/web", "build")}},
      {"a name with spaces is not trimmed",
       "/srv/app",
       " test",
       {script("/srv/app", "test"), script("/srv/web", "build")}},
      {"an unknown folder",
       "/srv/none",
       "test",
       {script("/srv/app", "test"), script("/srv/web", "build")}},
      {"then the rest", "/srv/app", "test", {script("/srv/web", "build")}},
      {"empty", "/srv/web", "build", Json::array()},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(app().ok("untrust_script", {{"folder", s.folder}, {"name", s.name}}), s.expected)
        << s.what;
    EXPECT_EQ(saved()["trustedScripts"], s.expected) << s.what;
  }
}

// Starts from a command that would be accepted and lays the given fields over it, so a case names
// only what it changes. A null in fields replaces the default with null instead of removing the
// member, and that is what the decoding cases need.
Json button(Json fields) {
  Json b = {{"title", "Tests"}, {"command", "npm test"}, {"icon", "play"}};
  for (auto& [k, v] : fields.items()) b[k] = v;
  return b;
}

// Each input has one thing wrong, apart from the row with a blank title and a blank command, which
// fixes the order: the title is reported first.
TEST_F(Prefs, SaveCommandRefusesWithTheFirstFailingCheck) {
  auto work = folder("work");
  std::vector<std::string> many;
  // These are real folders, so in the row with 201 of them the number is the only possible reason
  // to refuse.
  for (int i = 0; i < 201; ++i) many.push_back(folder("many/" + std::to_string(i)));
  struct Case {
    const char* what;
    Json input;
    std::string error;
  };
  // The title limit counts characters: 61 times "ñ" is 122 bytes, and the row is about 61 against
  // 60. The NUL case passes the length 8 explicitly, because a string built from the bare literal
  // would end before the NUL. The missing folder is sent with spaces around it but named without
  // them in the error. Any id that is present, even an empty one, means an edit.
  const Case cases[] = {
      {"blank title", button({{"title", " \u3000 "}}), "Ponle un nombre al comando."},
      {"61 characters", button({{"title", repeat("ñ", 61)}}),
       "El nombre es demasiado largo (máximo 60 caracteres)."},
      {"blank command", button({{"command", "   "}}), "Escribe el comando o pídeselo a la IA."},
      {"a title problem comes first", button({{"title", ""}, {"command", ""}}),
       "Ponle un nombre al comando."},
      {"4001 characters", button({{"command", repeat("x", 4001)}}),
       "El comando es demasiado largo (máximo 4000 caracteres)."},
      {"a NUL inside", button({{"command", std::string("echo a\0b", 8)}}),
       "El comando contiene caracteres no válidos."},
      {"a relative folder", button({{"folders", {"work"}}}),
       "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su ubicación."},
      {"a missing folder", button({{"folders", {work, " " + missing("gone") + " "}}}),
       "La carpeta «" + missing("gone") + "» no existe o no es una carpeta."},
      {"the older one-folder form is checked too", button({{"folder", "rel"}}),
       "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su ubicación."},
      {"201 distinct folders", button({{"folders", many}}), "Demasiadas carpetas para un comando."},
      {"an edit of a button that does not exist", button({{"id", "nope"}}),
       "Ese comando ya no existe."},
      {"an empty id is an edit", button({{"id", ""}}), "Ese comando ya no existe."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app().err("save_command", {{"command", c.input}}), c.error) << c.what;
    // Nothing was saved before in this test, so the file must not exist at all after a refusal.
    EXPECT_FALSE(fs::exists(data_dir() / "settings.json")) << c.what;
  }
  struct Decoding {
    const char* what;
    Json input;
  };
  // These fail before the command's own checks, so a title left out gives a decoding error while a
  // blank one gives the message for the user. Null is not accepted for folders or confirm; they
  // may only be left out.
  const Decoding decoding[] = {
      {"no title", {{"command", "x"}, {"icon", "play"}}},
      {"no icon", {{"title", "x"}, {"command", "x"}}},
      {"folders null", button({{"folders", nullptr}})},
      {"confirm null", button({{"confirm", nullptr}})},
      {"a number for a folder", button({{"folders", {1}}})},
  };
  for (const auto& d : decoding)
    EXPECT_TRUE(app()
                    .err("save_command", {{"command", d.input}})
                    .starts_with(arg_error("command", "save_command")))
        << d.what;
}

TEST_F(Prefs, SaveCommandCreatesAndEditsInPlace) {
  auto work = folder("work");
  auto web = folder("web");
  std::vector<std::string> folders201;
  for (int i = 0; i < 200; ++i) folders201.push_back(folder("many/" + std::to_string(i)));
  // The 201st entry is the first folder with a slash added, so the list has 201 entries but 200
  // distinct folders.
  folders201.push_back(folders201.front() + "/");

  // Sends text with outer spaces, an unusable icon, blank and repeated folders, the older single
  // folder and an unknown member at once. All of it is tidied up rather than refused.
  auto first =
      app().ok("save_command", {{"command", button({{"title", "  Pruebas  "},
                                                    {"command", "\tnpm test \n"},
                                                    {"icon", "Rocket"},
                                                    {"folders", {work, "", "   ", work + "/", web}},
                                                    {"folder", web},
                                                    {"confirm", true},
                                                    {"unknown", 1}})}});
  ASSERT_EQ(first.size(), 1u);
  auto id = first[0]["id"].get<std::string>();
  // Checks the text form of a random UUID: 36 characters, with the version digit 4 at index 14,
  // after groups of 8 and 4 digits and two hyphens.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(first[0]["title"], "Pruebas");
  EXPECT_EQ(first[0]["command"], "npm test");
  // An icon name that is not accepted as written falls back to "terminal" instead of failing the
  // save.
  EXPECT_EQ(first[0]["icon"], "terminal");
  // Blank entries are skipped and work with a slash is taken as a repeat of work, leaving [work,
  // web]. The first spelling wins here, whereas favorites keep the latest.
  EXPECT_EQ(first[0]["folders"], Json({work, web}));
  EXPECT_EQ(first[0]["confirm"], true);
  EXPECT_FALSE(first[0].contains("folder"));
  auto created = first[0]["createdAt"].get<std::uint64_t>();
  EXPECT_GT(created, 1700000000000u);
  EXPECT_EQ(saved()["commands"], first);

  // 201 entries naming 200 folders are accepted.
  auto second = app().ok(
      "save_command",
      {{"command", button({{"title", "Build"}, {"icon", "hammer"}, {"folders", folders201}})}});
  ASSERT_EQ(second.size(), 2u);
  // Repeats are removed before the limit of 200 is applied; counting the raw list would refuse
  // this command.
  EXPECT_EQ(second[1]["folders"].size(), 200u);
  EXPECT_EQ(second[1]["confirm"], false);
  EXPECT_NE(second[1]["id"], id);

  // An edit replaces everything the page can set, not only the members it sends. Folders and
  // confirm are left out here, so they return to an empty list and false although the command had
  // two folders and true.
  auto edited = app().ok(
      "save_command",
      {{"command",
        button(
            {{"id", id}, {"title", "Lint"}, {"command", "npm run lint"}, {"icon", "sparkles"}})}});
  ASSERT_EQ(edited.size(), 2u);
  // The id, the creation time and the position are what survive an edit.
  EXPECT_EQ(edited[0], Json({{"id", id},
                             {"title", "Lint"},
                             {"command", "npm run lint"},
                             {"icon", "sparkles"},
                             {"createdAt", created},
                             {"folders", Json::array()},
                             {"confirm", false}}));
  EXPECT_EQ(edited[1], second[1]);
  EXPECT_EQ(saved()["commands"], edited);
}

// The list is seeded with the id "b" twice, because the two commands treat duplicates differently:
// a move takes the first match, a delete takes all of them.
TEST_F(Prefs, MoveAndDeleteCommands) {
  auto saved_command = [](const char* id) {
    return Json{{"id", id},           {"title", id},    {"command", "echo"},
                {"icon", "terminal"}, {"createdAt", 1}, {"folders", Json::array()},
                {"confirm", false}};
  };
  seed_settings(
      {{"commands",
        {saved_command("a"), saved_command("b"), saved_command("c"), saved_command("b")}}});
  // Joins the ids into one string, so a whole order can be compared at a glance, such as "abcb".
  auto ids = [](const Json& list) {
    std::string out;
    for (const auto& c : list) out += c["id"].get<std::string>();
    return out;
  };
  struct Step {
    const char* what;
    const char* cmd;
    Json args;
    const char* order;
  };
  // A move takes the entry out and puts it back at its old index plus delta, held within the list.
  // In "bacb", moving "b" by 2 takes index 0 out, leaving "acb", and inserts at index 2, giving
  // "acbb". The extreme deltas are the ends of the signed 32-bit range and must land at the ends
  // of the list too.
  const Step steps[] = {
      {"up from the top stays", "move_command", {{"id", "a"}, {"delta", -1}}, "abcb"},
      {"down by one", "move_command", {{"id", "a"}, {"delta", 1}}, "bacb"},
      {"the first of duplicate ids moves", "move_command", {{"id", "b"}, {"delta", 2}}, "acbb"},
      {"the largest delta goes to the end",
       "move_command",
       {{"id", "a"}, {"delta", 2147483647}},
       "cbba"},
      {"the smallest to the start",
       "move_command",
       {{"id", "a"}, {"delta", -2147483648LL}},
       "acbb"},
      {"zero leaves it in place", "move_command", {{"id", "c"}, {"delta", 0}}, "acbb"},
      {"past the end lands at the end", "move_command", {{"id", "c"}, {"delta", 5}}, "abbc"},
      {"down from the bottom stays", "move_command", {{"id", "c"}, {"delta", 1}}, "abbc"},
      {"an unknown id moves nothing", "move_command", {{"id", "z"}, {"delta", 1}}, "abbc"},
      {"delete removes every copy of the id", "delete_command", {{"id", "b"}}, "ac"},
      {"an unknown id deletes nothing", "delete_command", {{"id", "B"}}, "ac"},
      {"delete", "delete_command", {{"id", "a"}}, "c"},
  };
  for (const auto& s : steps) {
    // An id that is not in the list is no error for either command; the answer is the unchanged
    // list.
    auto list = app().ok(s.cmd, s.args);
    EXPECT_EQ(ids(list), s.order) << s.what;
    EXPECT_EQ(saved()["commands"], list) << s.what;
  }
  EXPECT_EQ(app().ok("delete_command", {{"id", "c"}}), Json::array());
  EXPECT_EQ(saved()["commands"], Json::array());
  // A fraction, a number beyond 32 bits and a string fail in decoding. The id "c" was deleted just
  // above, and an unknown id is not an error, so the refusal can only come from delta.
  for (const Json& delta : {Json(2.5), Json(3000000000LL), Json("1")})
    EXPECT_TRUE(app()
                    .err("move_command", {{"id", "c"}, {"delta", delta}})
                    .starts_with(arg_error("delta", "move_command")));
}

// Options are checked as a whole and saved as a whole: one bad member leaves the earlier settings
// untouched.
TEST_F(Prefs, AgentOptionsAreCheckedThenStoredAsTyped) {
  // Lays the changes over the defaults, so an expected value lists only what differs from 24
  // commands, 24 reads, 6 questions and the rest.
  auto stored = [](Json changes) {
    Json o = {{"commands", 24}, {"reads", 24},  {"questions", 6},  {"memory", true},
              {"guides", true}, {"web", false}, {"searchUrl", ""}, {"mcpUrl", ""}};
    for (auto& [k, v] : changes.items()) o[k] = v;
    return o;
  };
  struct Accepted {
    const char* what;
    Json options;
    Json agent;
  };
  const Accepted accepted[] = {
      {"the upper bounds",
       {{"commands", 50}, {"reads", 60}, {"questions", 12}},
       stored({{"commands", 50}, {"reads", 60}, {"questions", 12}})},
      {"only web: the rest takes the defaults", {{"web", true}}, stored({{"web", true}})},
      {"local http with a port and a path, as typed",
       {{"searchUrl", "http://localhost:8888/search"}, {"mcpUrl", "HTTP://127.0.0.1:9/mcp"}},
       stored(
           {{"searchUrl", "http://localhost:8888/search"}, {"mcpUrl", "HTTP://127.0.0.1:9/mcp"}})},
      {"https anywhere and the IPv6 loopback",
       {{"searchUrl", "https://search.example/"}, {"mcpUrl", "http://[::1]:3000"}},
       stored({{"searchUrl", "https://search.example/"}, {"mcpUrl", "http://[::1]:3000"}})},
  };
  for (const auto& a : accepted) {
    EXPECT_EQ(app().ok("agent_options", {{"options", a.options}}), Json(nullptr)) << a.what;
    EXPECT_EQ(saved()["agent"], a.agent) << a.what;
  }

  // Holds the options of the last accepted row, which every refusal below must leave in place.
  const Json before = saved()["agent"];
  struct Refused {
    const char* what;
    Json options;
    const char* error;
  };
  const char* limits = "Revisa los límites del agente.";
  const char* invalid = "Dirección inválida.";
  const char* refused = "Usa HTTPS o HTTP local sin claves ni parámetros.";
  // The limits start at 1 and end at 50, 60 and 12, so 0 and one past each end are refused. They
  // are checked before the addresses, and the search address before the other one: in the last row
  // both are bad and the answer is about the first. Text that is no URL gets a different message
  // from a URL that is not permitted, such as plain http to another machine.
  const Refused refusals[] = {
      {"51 commands", {{"commands", 51}}, limits},
      {"61 reads", {{"reads", 61}}, limits},
      {"13 questions", {{"questions", 13}}, limits},
      {"no commands", {{"commands", 0}}, limits},
      {"no reads", {{"reads", 0}}, limits},
      {"no questions", {{"questions", 0}}, limits},
      {"limits come before addresses", {{"questions", 0}, {"searchUrl", "nope"}}, limits},
      {"not a URL", {{"mcpUrl", "nope"}}, invalid},
      {"only spaces", {{"searchUrl", "   "}}, invalid},
      {"plain http elsewhere", {{"mcpUrl", "http://192.168.1.2/mcp"}}, refused},
      {"a query", {{"searchUrl", "https://search.example/?q=1"}}, refused},
      {"a fragment", {{"searchUrl", "https://search.example/#top"}}, refused},
      {"a user name", {{"mcpUrl", "https://ana@mcp.example/"}}, refused},
      {"a password", {{"mcpUrl", "https://ana:pw@mcp.example/"}}, refused},
      {"another scheme", {{"mcpUrl", "ftp://localhost/"}}, refused},
      {"the search address is reported first",
       {{"searchUrl", "http://example.com/"}, {"mcpUrl", "nope"}},
       refused},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(app().err("agent_options", {{"options", r.options}}), r.error) << r.what;
    EXPECT_EQ(saved()["agent"], before) << r.what;
  }
  // Zero can be decoded and is refused by the limits, but -1 already fails in decoding, so it gets
  // the argument error instead. Null for an address is refused here too.
  for (const Json& bad : {Json{{"commands", -1}}, Json{{"commands", 2.5}},
                          Json{{"searchUrl", nullptr}}, Json{{"web", "yes"}}})
    EXPECT_TRUE(app()
                    .err("agent_options", {{"options", bad}})
                    .starts_with(arg_error("options", "agent_options")))
        << bad.dump();
}

}  // namespace
}  // namespace tevask
