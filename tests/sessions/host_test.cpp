// Sessions and terminal views driven through tevask-headless, with real shells in a temporary
// home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "host/files.hpp"
#include "sessions/registry.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::slurp;

// Stands for a view's onEvent argument: the host tags each message for that view with this number,
// which channel_data filters on. Each view in a test gets its own number, so their streams can be
// told apart.
Json channel(int n) {
  return Json{{"$channel", n}};
}

// The data of every message on one channel so far, joined, and how many messages there were.
std::pair<std::string, std::size_t> channel_data(test::Headless& h, int n) {
  std::string text;
  std::size_t count = 0;
  for (const auto& line : h.others()) {
    // The same list also holds events, which have no channel key, so the key is checked before it
    // is read.
    if (!line.contains("channel") || line["channel"] != n) continue;
    ++count;
    // Messages of another kind are counted but add no text, so the count can grow while the text
    // stays the same.
    if (line["message"]["kind"] == "data") text += line["message"]["data"].get<std::string>();
  }
  return {text, count};
}

// Searches all the text received so far, so a needle printed earlier succeeds at once. The needles
// are chosen so that the echo of the typed command can't match: typing uno-$((1+1)) shows the sum
// unexpanded, and only the command's output has uno-2.
bool wait_channel(test::Headless& h, int n, const std::string& needle) {
  return test::eventually(
      [&] { return channel_data(h, n).first.find(needle) != std::string::npos; });
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The newest session event of a terminal that satisfies `match`.
Json wait_session(test::Headless& h, const std::string& id,
                  const std::function<bool(const Json&)>& match) {
  auto line = h.wait_for([&](const Json& l) {
    // Channel messages have no event key; the empty default makes them fail the comparison.
    if (l.value("event", "") != "tevask://activity") return false;
    const auto& p = l["payload"];
    // The kind is tested first because a sessionClosed payload has an id but no session, and a key
    // missing from a const Json must not be indexed.
    return p["kind"] == "session" && p["session"]["id"] == id && match(p["session"]);
  });
  // Null means no event matched. It is passed on as it is, so callers can test the result with
  // is_null().
  return line.is_null() ? line : line["payload"]["session"];
}

// Looks only at lines already received and doesn't wait. Called right after close_session, it also
// checks that the event comes before the answer.
bool closed_event(test::Headless& h, const std::string& id) {
  for (const auto& l : h.others())
    if (l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "sessionClosed" &&
        l["payload"]["id"] == id)
      return true;
  return false;
}

// Opens a terminal and waits until its session is tracked. What it returns is the answer to
// open_session, taken before that wait, so fields that change later must be read from a newer
// event.
Json open_ready(test::Headless& h, const std::string& folder) {
  auto s = h.ok("open_session", {{"folder", folder}});
  auto id = s["id"].get<std::string>();
  // The first prompt: the shell takes input.
  EXPECT_FALSE(wait_session(h, id, [](const Json& x) { return x["tracked"] == true; }).is_null());
  return s;
}

// The members are initialised in this order, each path built from the one before. Tests declare it
// before Headless, so the host is destroyed first and the folder outlives it. The space in "sub
// dir" makes a change of folder fail if the path reaches the shell unquoted.
struct Folders {
  test::TempDir data;
  fs::path work = data.path() / "proyecto";
  fs::path sub = work / "sub dir";
  Folders() { fs::create_directories(sub); }
};

TEST(TerminalViews, WriteResizeReattachAndCloseASession) {
  Folders f;
  test::Headless h({.data_home = f.data.path()});
  auto session = open_ready(h, f.work.string());
  auto id = session["id"].get<std::string>();
  EXPECT_EQ(session["number"], 1);
  EXPECT_EQ(session["cwd"], f.work.string());

  // The first view of a shell that has already shown a prompt, so what it gets first is a replay
  // of earlier output.
  auto first = h.ok("term_open", {{"id", id}, {"cols", 80}, {"rows", 24}, {"onEvent", channel(1)}});
  EXPECT_EQ(first["shell"], "bash");
  // The scrollback so far arrives as one message, before the answer.
  auto replay = h.wait_for([](const Json& l) { return l.value("channel", 0) == 1; });
  // This is the mark that shell integration prints at the start of a prompt; open_ready has
  // already waited for that prompt, so the scrollback must hold it.
  EXPECT_NE(replay["message"]["data"].get<std::string>().find("133;A"), std::string::npos);

  EXPECT_EQ(h.ok("term_write", {{"id", id}, {"data", "echo uno-$((1+1)) ñ\r"}}), Json(nullptr));
  EXPECT_TRUE(wait_channel(h, 1, "uno-2 ñ\r\n"));
  // A view of 4 columns and 1 row is raised to the minimum. stty prints rows before columns, so
  // the shell answers "2 10".
  EXPECT_EQ(h.ok("term_resize", {{"id", id}, {"cols", 4}, {"rows", 1}}), Json(nullptr));
  h.ok("term_write", {{"id", id}, {"data", "stty size\r"}});
  EXPECT_TRUE(wait_channel(h, 1, "2 10\r\n")) << "at least 10 columns and 2 rows";
  h.ok("term_resize", {{"id", id}, {"cols", 100}, {"rows", 30}});

  // A second view takes the stream; output printed while it attaches reaches it exactly once.
  // The loop holds at n3000 until a line is typed, so the rest is printed only once the second
  // view is attached, however slowly the machine answers.
  h.ok("term_write",
       {{"id", id},
        {"data", "for i in $(seq 1 20000); do echo n$i; [ $i = 3000 ] && read -r; done\r"}});
  ASSERT_TRUE(wait_channel(h, 1, "n3000\r\n"));
  auto second =
      h.ok("term_open", {{"id", id}, {"cols", 100}, {"rows", 30}, {"onEvent", channel(2)}});
  // Later attachments get greater numbers, so a detach that names an older one can be told from
  // one that names the current view.
  EXPECT_GT(second["attachment"].get<std::uint64_t>(), first["attachment"].get<std::uint64_t>());
  // This empty line ends the read at n3000 and lets the loop print the remaining 17000 lines.
  h.ok("term_write", {{"id", id}, {"data", "\r"}});
  ASSERT_TRUE(wait_channel(h, 2, "n20000\r\n"));
  // Every printed line once, in order: n1 … n20000, whatever part came in the replay.
  std::vector<int> numbers;
  // Kept in a named string because seen_text only points into it; a view of the temporary would
  // dangle.
  const std::string seen = channel_data(h, 2).first;
  std::string_view seen_text = seen;
  for (std::size_t at = 0; at < seen_text.size();) {
    auto end = seen_text.find("\r\n", at);
    // Text after the last line break is an unfinished line, such as the prompt, and is not
    // counted.
    if (end == std::string_view::npos) break;
    auto line = seen_text.substr(at, end - at);
    // Escape sequences ended by BEL can stand before the text on the same line. Cutting through
    // the last BEL leaves just the printed part, so a mark followed by n1 still reads as n1.
    if (auto bel = line.rfind('\a'); bel != std::string_view::npos) line.remove_prefix(bel + 1);
    // The echo of the typed loop doesn't start with n followed only by digits, so it is left out.
    // The size check keeps a lone "n" from passing and giving stoi an empty string, which would
    // throw.
    if (line.size() > 1 && line[0] == 'n' &&
        line.find_first_not_of("0123456789", 1) == std::string_view::npos)
      numbers.push_back(std::stoi(std::string(line.substr(1))));
    at = end + 2;
  }
  // Asserted first, because the loop below indexes 20000 entries.
  ASSERT_EQ(numbers.size(), 20000u);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i + 1);
  EXPECT_EQ(channel_data(h, 1).first.find("n20000"), std::string::npos)
      << "the first view stops receiving";

  // Detaching the older view leaves the newer one attached; detaching that one leaves none.
  EXPECT_EQ(h.ok("term_detach", {{"id", id}, {"attachment", first["attachment"]}}), Json(nullptr));
  h.ok("term_write", {{"id", id}, {"data", "echo dos-$((1+1))\r"}});
  EXPECT_TRUE(wait_channel(h, 2, "dos-2\r\n"));
  h.ok("term_detach", {{"id", id}, {"attachment", second["attachment"]}});
  // Counted once the detach is answered and compared after the third view has shown tres-3. By
  // then the output exists, so a message still sent to the detached view would have raised the
  // count.
  auto before = channel_data(h, 2).second;
  // Written while no view is attached. The third view must show the result whether it arrives in
  // the replay or live.
  h.ok("term_write", {{"id", id}, {"data", "echo tres-$((1+2))\r"}});
  auto third =
      h.ok("term_open", {{"id", id}, {"cols", 100}, {"rows", 30}, {"onEvent", channel(3)}});
  EXPECT_TRUE(wait_channel(h, 3, "tres-3\r\n"));
  EXPECT_EQ(channel_data(h, 2).second, before);
  // Detaching from an unknown terminal is accepted, unlike writing to one or opening a view on
  // one.
  EXPECT_EQ(h.ok("term_detach", {{"id", "nadie"}, {"attachment", 1}}), Json(nullptr));

  // The shell reports its new folder; the session follows.
  EXPECT_EQ(h.ok("cd_terminal", {{"id", id}, {"dir", " " + f.sub.string() + " "}}), Json(nullptr));
  EXPECT_FALSE(
      wait_session(h, id, [&](const Json& s) { return s["cwd"] == f.sub.string(); }).is_null());
  EXPECT_EQ(h.err("cd_terminal", {{"id", id}, {"dir", "relativa"}}),
            "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su "
            "ubicación.");
  // The new folder is reported before the prompt is back; a change asked for meanwhile is refused.
  Json back;
  // Repeats the request until the answer is something other than "wait"; the last answer stays in
  // back for the checks below. A success has no err key and so ends the loop too.
  EXPECT_TRUE(test::eventually([&] {
    back = h.call("return_to_folder", {{"id", id}});
    return back.value("err", "") != "Espera a que la terminal esté lista para cambiar de carpeta.";
  }));
  EXPECT_EQ(back["ok"], Json(nullptr)) << back.dump();
  EXPECT_FALSE(
      wait_session(h, id, [&](const Json& s) { return s["cwd"] == f.work.string(); }).is_null());

  auto renamed = h.ok("rename_terminal", {{"id", id}, {"name", "  servidor  "}});
  EXPECT_EQ(renamed["name"], "servidor");
  // The name is checked before the terminal is looked up: the id is unknown as well, yet the error
  // is about the 41 characters, one over the limit.
  EXPECT_EQ(h.err("rename_terminal", {{"id", "nadie"}, {"name", std::string(41, 'a')}}),
            "El nombre debe ser una línea de 40 caracteres como mucho.");
  // A name that is blank after trimming removes the name, so the key is absent rather than empty.
  EXPECT_FALSE(h.ok("rename_terminal", {{"id", id}, {"name", " "}}).contains("name"));
  EXPECT_EQ(h.ok("use_session", {{"id", id}}), Json(nullptr));

  EXPECT_EQ(h.ok("close_session", {{"id", id}}), Json(nullptr));
  EXPECT_TRUE(closed_event(h, id));
  const char* gone = "Esa terminal ya no está abierta.";
  EXPECT_EQ(h.err("term_write", {{"id", id}, {"data", "x"}}), gone);
  EXPECT_EQ(h.err("term_open", {{"id", id}, {"cols", 80}, {"rows", 24}, {"onEvent", channel(4)}}),
            gone);
  EXPECT_EQ(h.err("use_session", {{"id", id}}), gone);
  // Closing a terminal that is already gone succeeds, so a repeated close does no harm.
  EXPECT_EQ(h.ok("close_session", {{"id", id}}), Json(nullptr));
  EXPECT_EQ(h.close(), 0);
  (void)third;
}

TEST(SessionNumbers, GapsAreReusedAndWorkspacesMustExist) {
  Folders f;
  test::Headless h({.data_home = f.data.path()});
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(h.ok("open_session", {{"folder", f.work.string()}})["id"].get<std::string>());
  // Terminals 1, 2 and 3 are open; closing the second leaves a gap that the next one fills.
  h.ok("close_session", {{"id", ids[1]}});
  // The trailing slash must not make this another folder, where numbering would start at 1 instead
  // of filling the gap with 2.
  EXPECT_EQ(h.ok("open_session", {{"folder", f.work.string() + "/"}})["number"], 2);
  auto fourth = h.ok("open_session", {{"folder", f.work.string()}, {"cwd", f.sub.string()}});
  EXPECT_EQ(fourth["number"], 4);
  EXPECT_EQ(fourth["cwd"], f.sub.string());
  // A valid working folder does not help when the workspace id itself is unknown.
  EXPECT_EQ(h.err("open_session",
                  {{"folder", "ws-00000000-0000-4000-8000-000000000000"}, {"cwd", f.sub.string()}}),
            "Esa sesión ya no existe.");
  EXPECT_EQ(h.err("open_session", {{"folder", (f.work / "nope").string()}}),
            "La carpeta «" + (f.work / "nope").string() + "» no existe o no es una carpeta.");
  EXPECT_EQ(h.close(), 0);
}

TEST(SavedSessions, ARestartReopensTheTerminalsWithTheirLastScreen) {
  Folders f;
  std::string kept;
  {
    // This host lives in its own block because it has to exit, and so write its sessions, before
    // the file is read and the second host starts on the same data.
    test::Headless h({.data_home = f.data.path()});
    auto a = open_ready(h, f.work.string());
    kept = a["id"].get<std::string>();
    auto b = h.ok("open_session", {{"folder", f.work.string()}, {"cwd", f.sub.string()}});
    h.ok("rename_terminal", {{"id", kept}, {"name", "web"}});
    h.ok("term_open", {{"id", kept}, {"cols", 80}, {"rows", 24}, {"onEvent", channel(1)}});
    h.ok("term_write", {{"id", kept}, {"data", "echo antes-$((40+2))\r"}});
    // Waiting for the output makes sure it is on the terminal before the exit saves the screen.
    ASSERT_TRUE(wait_channel(h, 1, "antes-42\r\n"));
    EXPECT_EQ(h.close(), 0);
  }
  auto file = f.data.path() / "com.tevask.terminal" / "sessions.json";
  auto saved = sessions::parse_saved_sessions(slurp(file));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->size(), 2u);
  EXPECT_EQ((*saved)[0].id, kept);
  EXPECT_EQ((*saved)[0].name, "web");
  EXPECT_NE((*saved)[0].screen.find("antes-42"), std::string::npos);

  test::Headless h({.data_home = f.data.path()});
  auto before_restore = h.ok("get_app_state");
  ASSERT_EQ(before_restore["savedTerminals"].size(), 2u);
  EXPECT_EQ(before_restore["savedTerminals"][0]["id"], kept);
  // The app state lists saved terminals without their screen text; the old output reaches a view
  // only through the replay of term_open.
  EXPECT_FALSE(before_restore["savedTerminals"][0].contains("screen"));
  EXPECT_EQ(before_restore["sessions"], Json::array());
  // The answer lists the terminals left dormant, not the reopened ones. With two saved, both
  // reopen and it is empty.
  EXPECT_EQ(h.ok("restore_sessions", {{"folder", f.work.string()}}), Json::array());
  auto after_restore = h.ok("get_app_state");
  EXPECT_EQ(after_restore["savedTerminals"], Json::array());
  ASSERT_EQ(after_restore["sessions"].size(), 2u);
  EXPECT_EQ(after_restore["sessions"][0]["id"], kept);
  auto reopened = wait_session(h, kept, [](const Json&) { return true; });
  EXPECT_EQ(reopened["number"], 1);
  EXPECT_EQ(reopened["name"], "web");
  h.ok("term_open", {{"id", kept}, {"cols", 80}, {"rows", 24}, {"onEvent", channel(7)}});
  // Read without waiting, since the replay arrives before the answer to term_open.
  auto replay = channel_data(h, 7).first;
  auto old_output = replay.find("antes-42\r\n");
  auto banner = replay.find("\x1b[90m── Tevask se cerró · terminal nueva en " + f.work.string() +
                            " ──\x1b[0m\r\n");
  EXPECT_NE(old_output, std::string::npos);
  EXPECT_NE(banner, std::string::npos);
  EXPECT_LT(old_output, banner);
  // The old screen must be replayed once, not once as saved text and again as scrollback.
  EXPECT_EQ(occurrences(replay, "antes-42\r\n"), 1u);

  // Once per run: a second restore opens nothing.
  auto opened = [&] {
    // A set, because one terminal sends many session events; only distinct ids count as opened.
    std::set<std::string> ids;
    for (const auto& l : h.others())
      if (l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "session")
        ids.insert(l["payload"]["session"]["id"].get<std::string>());
    return ids.size();
  };
  auto before = opened();
  EXPECT_EQ(before, 2u);
  // A terminal the restore opened would have said so before the restore's answer.
  EXPECT_EQ(h.ok("restore_sessions", {{"folder", f.work.string() + "/"}}), Json::array());
  EXPECT_EQ(opened(), before);
  EXPECT_EQ(h.close(), 0);
}

TEST(SavedSessions, TheNewestSixReopenAndTheOthersResumeWithTheBanner) {
  Folders f;
  auto dir = f.data.path() / "com.tevask.terminal";
  fs::create_directories(dir);
  std::string text = "[";
  for (int i = 1; i <= 8; ++i) {
    if (i > 1) text += ",";
    // Uses out of order; number i; the oldest two stay dormant.
    int used = (i * 5) % 8;
    // The cwd names a folder that is never created, so a terminal must fall back to its folder's
    // directory. The object is left open here: the closing brace is added after the optional
    // screen.
    text += fmt::format(R"({{"id":"s{}","folder":"{}","number":{},"cwd":"{}","used":{})", i,
                        f.work.string(), i, (f.work / "deleted").string(), used);
    if (i <= 2 || used < 2) text += R"(,"screen":"pantalla vieja\r\n")";
    text += "}";
  }
  text += "]";
  ASSERT_TRUE(host::write_atomic(dir / "sessions.json", text));

  test::Headless h({.data_home = f.data.path()});
  auto dormant = h.ok("restore_sessions", {{"folder", f.work.string()}});
  // used = 5,2,7,4,1,6,3,0 for s1..s8: s8 (0) and s5 (1) stay dormant, oldest first.
  ASSERT_EQ(dormant.size(), 2u);
  EXPECT_EQ(dormant[0]["id"], "s8");
  EXPECT_EQ(dormant[1]["id"], "s5");
  EXPECT_FALSE(dormant[0].contains("screen"));
  // Reopened oldest first, then stamped in that order: s3 (used 7) is the most recent now.
  auto newest = wait_session(h, "s3", [](const Json& s) { return s["used"] == 12; });
  EXPECT_FALSE(newest.is_null());

  auto resumed = h.ok("resume_terminal", {{"folder", f.work.string()}, {"id", "s5"}});
  EXPECT_EQ(resumed["number"], 5);
  EXPECT_EQ(resumed["cwd"], f.work.string()) << "its folder is gone: the folder's directory";
  h.ok("term_open", {{"id", "s5"}, {"cols", 80}, {"rows", 24}, {"onEvent", channel(5)}});
  auto replay = channel_data(h, 5).first;
  // After the old screen come the codes that leave the alternate screen and reset the colours, so
  // a full-screen program cut off by the exit can't affect the new shell. Only the start is
  // compared, because the shell's own output follows.
  EXPECT_TRUE(
      replay.starts_with("pantalla vieja\r\n\x1b[?1047l\x1b[0m\r\n\x1b[90m── Tevask se "
                         "cerró · terminal nueva en " +
                         f.work.string() + " ──\x1b[0m\r\n"))
      << replay;
  EXPECT_EQ(h.err("resume_terminal", {{"folder", f.work.string()}, {"id", "s5"}}),
            "Esa terminal ya no está en reposo.");
  // s8 is still dormant, but it belongs to another folder, so it is refused with the same message
  // as a terminal already resumed.
  EXPECT_EQ(h.err("resume_terminal", {{"folder", f.sub.string()}, {"id", "s8"}}),
            "Esa terminal ya no está en reposo.");
  EXPECT_EQ(h.err("restore_sessions", {{"folder", "ws-x"}}), "Esa sesión ya no existe.");
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
