/*
 * Checks the in-memory session registry and the text format of its saved records. The registry
 * tests look at two outputs: the events that reach a RecordingSink through an EventHub, and the
 * answers of the queries. A session added by register_opening stays invisible until update_session
 * gives it a shell, so tests that expect session events set one first. Saved records are a
 * separate list, but their numbers count when a live session asks for one. The last test needs no
 * registry and runs the parser and serializer on literal texts.
 */
#include "sessions/registry.hpp"

#include <gtest/gtest.h>

#include "sessions/state.hpp"

namespace tevask::sessions {
namespace {

using activities::EngineEvent;
using testing::RecordingSink;

// Turns events into short texts so that a batch can be compared at once. An event of another kind
// becomes "other" instead of being dropped, so an unexpected one makes the comparison fail.
std::vector<std::string> kinds(const std::vector<EngineEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (const auto* s = std::get_if<EngineEvent::Session>(&e.value))
      out.push_back("session " + s->session["id"].get<std::string>());
    else if (const auto* c = std::get_if<EngineEvent::SessionClosed>(&e.value))
      out.push_back("closed " + c->id);
    else
      out.push_back("other");
  }
  return out;
}

TEST(SessionNumbers, TheSmallestNumberFreeAmongLiveAndSavedOfTheSameFolder) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> live;
    std::vector<std::uint32_t> saved;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"gap reused", {1, 3}, {}, 2},
      {"saved numbers are taken", {1, 3}, {2}, 4},
      {"first", {}, {}, 1},
      {"saved only", {}, {1, 2}, 3},
  };
  for (const auto& c : cases) {
    Sessions registry(std::make_shared<activities::EventHub>(std::make_shared<RecordingSink>()));
    int n = 0;
    // Two spellings of one folder share the numbers; another folder does not.
    for (auto number : c.live) {
      // n makes the ids unique and alternates the spelling: odd entries get a trailing slash, even
      // ones a leading space. In the second case 1 and 3 are held under different spellings, so
      // overlooking either would change the expected 4.
      ++n;
      (void)registry.register_opening(n % 2 ? "/p/" : " /p", "/p", number, "l" + std::to_string(n),
                                      std::nullopt);
    }
    (void)registry.register_opening("/other", "/other", std::nullopt, "x", std::nullopt);
    std::vector<SavedSession> saved;
    for (auto number : c.saved)
      saved.push_back(testing::saved("s" + std::to_string(number), "/p", number));
    registry.replace_saved(saved);
    auto opened = registry.register_opening("/p", "/p", std::nullopt, "new", std::nullopt);
    EXPECT_EQ(opened.number, c.expected) << c.name;
    EXPECT_EQ(opened.folder, "/p") << "each session keeps the folder text it was created with";
  }
}

// The hook shows what needs saving and the sink what the page is told. Three calls in this test
// reach the hook: the shell of "a", its busy activity and the removal of "b".
TEST(SessionChanges, OnlyRealChangesOfShownSessionsArePublishedAndSaved) {
  auto sink = std::make_shared<RecordingSink>();
  Sessions registry(std::make_shared<activities::EventHub>(sink));
  int hooks = 0;
  registry.set_on_change([&] { ++hooks; });

  auto s = registry.register_opening("/p", "/p", std::nullopt, "a", std::nullopt);
  EXPECT_EQ(s.shell, "");
  // Still opening: invisible to the page, nothing to save.
  (void)registry.update_session("a", [](Session& x) { x.tracked = true; });
  EXPECT_TRUE(sink->take().empty());
  EXPECT_EQ(hooks, 0);

  (void)registry.update_session("a", [](Session& x) { x.shell = "bash"; });
  EXPECT_EQ(kinds(sink->take()), std::vector<std::string>{"session a"});
  EXPECT_EQ(hooks, 1);

  // Four calls that must change nothing: idle set to idle, an unset name unset again, and two
  // calls on an id that was never registered.
  registry.set_session_busy("a", std::nullopt);  // already idle
  (void)registry.update_session("a", [](Session& x) { x.name = std::nullopt; });
  registry.touch_session("zzz");
  EXPECT_FALSE(registry.remove_session("zzz"));
  EXPECT_TRUE(sink->take().empty());
  EXPECT_EQ(hooks, 1);

  registry.set_session_busy("a", "act");
  auto events = sink->take();
  ASSERT_EQ(events.size(), 1u);
  // json refers into events, which has to stay alive and unchanged while the text is compared.
  const auto& json = std::get<EngineEvent::Session>(events[0].value).session;
  EXPECT_EQ(json.dump(),
            R"({"id":"a","folder":"/p","number":1,"shell":"bash","tracked":true,"cwd":"/p",)"
            R"("busy":"act","used":3})");
  EXPECT_EQ(registry.session_of_activity("act"), "a");
  EXPECT_EQ(registry.session_busy_activity("a"), "act");

  // A session that never showed is still reported closed.
  (void)registry.register_opening("/p", "/p", std::nullopt, "b", std::nullopt);
  EXPECT_TRUE(registry.remove_session("b"));
  EXPECT_EQ(kinds(sink->take()), std::vector<std::string>{"closed b"});
  EXPECT_EQ(hooks, 3);
}

// Live sessions are registered out of order on purpose. list_sessions sorts by folder text and
// then by number, so "/a" number 5 comes before "/a/x" number 1.
TEST(SessionLists, OrdersOfTheListsAndTheSavedOperations) {
  Sessions registry(std::make_shared<activities::EventHub>(std::make_shared<RecordingSink>()));
  (void)registry.register_opening("/b", "/b", 2, "b2", std::nullopt);
  (void)registry.register_opening("/a/x", "/a/x", 1, "ax", std::nullopt);
  (void)registry.register_opening("/b", "/b", 1, "b1", std::nullopt);
  (void)registry.register_opening("/a", "/a", 5, "a5", std::nullopt);
  std::vector<std::string> order;
  for (const auto& s : registry.list_sessions()) order.push_back(s.id);
  EXPECT_EQ(order, (std::vector<std::string>{"a5", "ax", "b1", "b2"}));
  registry.touch_session("b2");
  // b1 has the lower number and the later registration, so the touch is what brings b2 to the
  // front.
  EXPECT_EQ(registry.folder_sessions("/b/").front().id, "b2");

  using testing::saved;
  registry.replace_saved({saved("1", "/a", 1, 30), saved("2", "/b", 1, 10),
                          saved("3", "/a/", 2, 10), saved(std::nullopt, "/a", 3, 30),
                          saved("5", "/c", 1)});
  std::vector<std::string> taken;
  // Taking removes the folder's records in either spelling. The two uses of 30 tie and keep their
  // list order, "1" before the record without an id.
  for (const auto& s : registry.take_saved_sessions("/a"))
    taken.push_back(s.id.value_or("-") + ":" + std::to_string(s.used));
  EXPECT_EQ(taken, (std::vector<std::string>{"3:10", "1:30", "-:30"}));  // oldest use first

  // An id already in the list is replaced in its place, so "5" goes from number 1 to 7 without
  // moving. A record without an id is added at the end.
  registry.upsert_saved_session(saved("5", "/c", 7));
  registry.upsert_saved_session(saved(std::nullopt, "/c", 8));
  std::vector<std::string> left;
  for (const auto& s : registry.saved_sessions())
    left.push_back(s.id.value_or("-") + ":" + std::to_string(s.number));
  EXPECT_EQ(left, (std::vector<std::string>{"2:1", "5:7", "-:8"}));
  EXPECT_FALSE(registry.take_saved_session("/b", "5"));
  EXPECT_EQ(registry.take_saved_session("/c/", "5")->number, 7u);

  registry.remember_last_cwd("/a", "/a/one");
  registry.remember_last_cwd("/a/", "/a/two");
  EXPECT_EQ(registry.take_last_cwd("/a"), "/a/two");
  EXPECT_EQ(registry.take_last_cwd("/a"), std::nullopt);
}

TEST(SessionLists, RelocatingAFolderRepointsItsSessions) {
  auto sink = std::make_shared<RecordingSink>();
  Sessions registry(std::make_shared<activities::EventHub>(sink));
  using testing::saved;
  (void)registry.register_opening("/old", "/old/sub", 1, "shown", std::nullopt);
  (void)registry.update_session("shown", [](Session& s) { s.shell = "bash"; });
  (void)registry.register_opening("/old/", "/old", 2, "opening", std::nullopt);
  (void)registry.register_opening("/other", "/other", 1, "other", std::nullopt);
  // The three records separate the cases: "a" works in the folder itself, "b" in a path below it,
  // and "c" names the old path but belongs to another folder.
  registry.replace_saved({saved("a", "/old", 3, 0, "/old/"), saved("b", "/old", 4, 0, "/old/sub"),
                          saved("c", "/other", 2, 0, "/old")});
  registry.remember_last_cwd("/old", "/old");
  (void)sink->take();
  registry.relocate_folder("/old", "/new");

  EXPECT_EQ(kinds(sink->take()), std::vector<std::string>{"session shown"});
  EXPECT_EQ(registry.get_session("shown")->folder, "/new");
  EXPECT_EQ(registry.get_session("shown")->cwd, "/old/sub");  // a live working folder stays
  EXPECT_EQ(registry.get_session("opening")->folder, "/new");
  EXPECT_EQ(registry.get_session("other")->folder, "/other");
  auto list = registry.saved_sessions();
  EXPECT_EQ(list[0].folder, "/new");
  // A saved working folder follows the move when it equals the moved folder, here despite its
  // trailing slash. A path below it stays as it was.
  EXPECT_EQ(list[0].cwd, "/new");
  EXPECT_EQ(list[1].cwd, "/old/sub");
  EXPECT_EQ(list[2].folder, "/other");
  EXPECT_EQ(list[2].cwd, "/old");
  EXPECT_EQ(registry.take_last_cwd("/new"), "/new");
}

TEST(SavedSessionsFile, RefusesTheWholeFileForOneBadElement) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Several cases sit just past a limit: 4294967296 is one more than 32 bits hold, and 1.0 is
  // refused although its value is whole. The array form takes three to seven values, so two and
  // eight fail.
  const Case refused[] = {
      {"not an array", R"({"folder":"/a","number":1})"},
      {"second element without number", R"([{"folder":"/a","number":1},{"folder":"/a"}])"},
      {"missing folder", R"([{"number":1}])"},
      {"repeated key", R"([{"folder":"/a","number":1,"number":2}])"},
      {"number as text", R"([{"folder":"/a","number":"1"}])"},
      {"number with a fraction", R"([{"folder":"/a","number":1.0}])"},
      {"negative number", R"([{"folder":"/a","number":-1}])"},
      {"number beyond 32 bits", R"([{"folder":"/a","number":4294967296}])"},
      {"null used", R"([{"folder":"/a","number":1,"used":null}])"},
      {"null folder", R"([{"folder":null,"number":1}])"},
      {"array form too short", R"([[null,"/a"]])"},
      {"array form of eight", R"([[null,"/a",1,null,null,0,"",8]])"},
      {"trailing text", R"([] x)"},
      {"element not a record", R"([7])"},
      {"byte-order mark", "\xEF\xBB\xBF[]"},
      {"invalid UTF-8", "[{\"folder\":\"\xff\",\"number\":1}]"},
  };
  for (const auto& c : refused) EXPECT_FALSE(parse_saved_sessions(c.text)) << c.name;

  // Accepted here: keys in another order, an unknown key, null for id and screen, and space around
  // the array. The array form lists id, folder, number, name, cwd, used and screen, and may stop
  // after the number.
  auto read = parse_saved_sessions(
      R"( [{"number":2,"folder":"/a","extra":{"x":1},"screen":null,"id":null},)"
      R"(["i","/b",3,"n","/b/c",9,"pantalla"], ["j", "/c", 1]] )");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0], testing::saved(std::nullopt, "/a", 2));
  EXPECT_EQ((*read)[1], (SavedSession{"i", "/b", 3, "n", "/b/c", 9, "pantalla"}));
  // Records read from the array form are written as objects. cwd and used appear even when null or
  // zero, while id, name and screen are left out when they hold nothing.
  EXPECT_EQ(serialize_saved_sessions(*read),
            R"([{"folder":"/a","number":2,"cwd":null,"used":0},)"
            R"({"id":"i","folder":"/b","number":3,"name":"n","cwd":"/b/c","used":9,)"
            R"("screen":"pantalla"},{"id":"j","folder":"/c","number":1,"cwd":null,"used":0}])");
}

}  // namespace
}  // namespace tevask::sessions
