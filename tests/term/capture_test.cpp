/*
 * Feeds raw shell output through the UTF-8 decoder and an OutputCapture, and checks what comes
 * out: the text for the page, the events, the replies and two flags. The helper that feeds the
 * reads gathers all of it into one result, however many reads there were. A capture keeps state
 * between reads, such as whether the shell is ready, a command is running or a line is unfinished,
 * so tests of that state feed one capture several times while the others start a fresh one. Events
 * are compared as the text describe() makes of them. The last tests check the helpers for marker
 * text, exit codes and CSI parameters on their own.
 */
#include "term/capture.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "term/markers.hpp"
#include "term/recorder.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

using testing::describe;

// Every capture here is built with this token; a marker that carries another one, or none, yields
// no event.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// Builds a marker as a shell prints it, with the token as its last parameter: osc("133;A") is ESC
// ]133;A;tevask= followed by the token and BEL. Pass ESC backslash as the end for the other
// terminator.
std::string osc(std::string_view body, std::string_view end = "\a") {
  return "\x1b]" + std::string(body) + ";tevask=" + std::string(kToken) + std::string(end);
}

// Adds up all the reads of one feed: texts are joined, events appended in order, and a flag stays
// set once any read has set it. That is what lets an input cut in pieces be compared with the same
// input whole.
struct Fed {
  std::string passthrough;
  std::vector<TerminalEvent> events;
  std::string replies;
  bool silent_cd = false;
  bool prompt_end = false;
};

// Runs reads through the decoder and the scanner as the reader thread does.
Fed feed(OutputCapture& cap, const std::vector<std::string>& reads) {
  // One decoder serves all the reads of a call, so a character cut between two of them is held
  // until its rest arrives. It ends with the call, so a test that feeds the same capture again
  // must not split a character between the calls.
  utf8::StreamDecoder decoder;
  Fed out;
  for (const auto& bytes : reads) {
    std::string text;
    decoder.decode(bytes, text);
    // A read that holds only the first bytes of a character decodes to nothing yet.
    if (text.empty()) continue;
    // Each read gets its own batch, and finish_read runs before anything is taken from it, so that
    // what it adds is kept.
    ReadBatch batch;
    cap.scan(text, batch);
    cap.finish_read(batch);
    out.passthrough += batch.passthrough;
    out.replies += batch.replies;
    out.silent_cd = out.silent_cd || batch.silent_cd_seen;
    out.prompt_end = out.prompt_end || batch.prompt_end_seen;
    for (auto& e : batch.events) out.events.push_back(std::move(e));
  }
  return out;
}

// For inputs that need no earlier state: the new capture is not ready and has no command running.
Fed feed(const std::vector<std::string>& reads) {
  OutputCapture cap{std::string(kToken)};
  return feed(cap, reads);
}

using Events = std::vector<TerminalEvent>;

// Each case is a single read on a fresh capture. The events must match in full and in order, so an
// extra one fails as well as a missing one.
TEST(Capture, MarkersAndTheirEvents) {
  struct Case {
    const char* name;
    std::string input;
    Events expected;
  };
  // Ends in e where kToken ends in f, so only comparing the token to its last digit tells them
  // apart.
  const std::string other_token = "\x1b]133;A;tevask=0123456789abcdef0123456789abcdee\a";
  // The doubled backslashes are for C++: the shell sends backslash, x, 3, b, which stands for a
  // semicolon that would otherwise end the parameter, so the announced line reads "ls; pwd". A bad
  // exit code does not lose the finish: 2147483648 is one more than an int32 holds and gives a
  // finish without a code.
  const Case cases[] = {
      {"prompt start makes the shell ready once", osc("133;A") + osc("133;A"), {event::Ready{}}},
      {"string terminator ends a marker", osc("133;A", "\x1b\\"), {event::Ready{}}},
      {"a token one digit off is ignored", other_token, {}},
      {"a marker without its token is ignored", "\x1b]133;A\a", {}},
      {"another first parameter is no marker", osc("134;A"), {}},
      {"a letter of two characters is ignored", osc("133;AB"), {}},
      {"announced line starts the command",
       osc("633;E;ls\\x3b pwd") + osc("133;C"),
       {event::CommandStarted{"ls; pwd"}}},
      {"start without announced line", osc("133;C"), {event::CommandStarted{""}}},
      {"folder with escaped separator", osc("633;P;Cwd=C:\\x3bdir"), {event::Cwd{"C:;dir"}}},
      {"folder holding ESC, BEL and CR",
       osc("633;P;Cwd=/a\\x1bb\\x07c\\x0dd"),
       {event::Cwd{"/a\x1b"
                   "b\a"
                   "c\r"
                   "d"}}},
      {"empty folder is not reported", osc("633;P;Cwd="), {}},
      {"other properties are ignored", osc("633;P;Foo=1") + osc("633;P"), {}},
      {"exit code",
       osc("133;C") + osc("133;D;2"),
       {event::CommandStarted{""}, event::CommandFinished{2, false}}},
      {"exit code with blanks and a sign",
       osc("133;C") + osc("133;D; -5"),
       {event::CommandStarted{""}, event::CommandFinished{-5, false}}},
      {"malformed exit code",
       osc("133;C") + osc("133;D;abc"),
       {event::CommandStarted{""}, event::CommandFinished{std::nullopt, false}}},
      {"exit code out of range",
       osc("133;C") + osc("133;D;2147483648"),
       {event::CommandStarted{""}, event::CommandFinished{std::nullopt, false}}},
      {"finish without a start or a prompt reports nothing", osc("133;D;0"), {}},
      {"finish on the alternate screen leaves it first",
       osc("133;C") + "\x1b[?1049h" + osc("133;D;0"),
       {event::CommandStarted{""}, event::AltScreen{true}, event::AltScreen{false},
        event::CommandFinished{0, false}}},
      {"lines printed before the finish in the same read",
       osc("133;C") + "one\ntwo\n" + osc("133;D;0"),
       {event::CommandStarted{""}, event::Output{"one\ntwo\n", ""},
        event::CommandFinished{0, false}}},
      // A shell that names its command only at the next prompt: the echo of the typed line
      // is the first captured line, the output follows.
      {"line announced after the command ran",
       osc("133;B") + "dir\r\nline1\r\nline2\r\n" + osc("633;E;dir") + osc("133;D;0"),
       {event::CommandStarted{"dir"}, event::Output{"line1\nline2\n", ""},
        event::CommandFinished{0, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fed = feed({c.input});
    EXPECT_EQ(describe(fed.events), describe(c.expected));
    EXPECT_EQ(fed.passthrough, c.input) << "every marker reaches the page as received";
  }
}

// These two are flags of the batch, not events. The second check of each pair shows that the value
// 0, or the marker for the start of a prompt, leaves the flag unset.
TEST(Capture, SilentCdAndPromptEndFlags) {
  EXPECT_TRUE(feed({osc("633;P;SilentCd=1")}).silent_cd);
  EXPECT_FALSE(feed({osc("633;P;SilentCd=0")}).silent_cd);
  EXPECT_TRUE(feed({osc("133;B")}).prompt_end);
  EXPECT_FALSE(feed({osc("133;A")}).prompt_end);
}

// Before the first prompt the capture itself answers ESC[6n with row 1, column 1 and takes the
// query out of the text, so a page that answers such queries does not answer this one twice. Later
// queries pass through untouched and get no reply from here.
TEST(Capture, CursorQueryIsAnsweredOnlyBeforeReady) {
  OutputCapture cap{std::string(kToken)};
  auto before = feed(cap, {"a\x1b[6nb"});
  EXPECT_EQ(before.replies, "\x1b[1;1R");
  EXPECT_EQ(before.passthrough, "ab");
  // Marker and query share a read: readiness counts from the marker on, not from the next read.
  auto after = feed(cap, {osc("133;A") + "\x1b[6n"});
  EXPECT_EQ(after.replies, "");
  EXPECT_EQ(after.passthrough, osc("133;A") + "\x1b[6n");
}

// Modes 47, 1047 and 1049 drive one state, so a screen entered with 47 can be left with 1047, and
// entering twice reports once. The mode is also found behind others in a list, as in 1;1049, while
// 25 is unrelated and gives nothing.
TEST(Capture, AlternateScreen) {
  struct Case {
    const char* input;
    Events expected;
  };
  const Case cases[] = {
      {"\x1b[?1049h\x1b[?1049h", {event::AltScreen{true}}},
      {"\x1b[?1049h\x1b[?1049l", {event::AltScreen{true}, event::AltScreen{false}}},
      {"\x1b[?47h\x1b[?1047l", {event::AltScreen{true}, event::AltScreen{false}}},
      {"\x1b[?25h", {}},
      {"\x1b[?1;1049h", {event::AltScreen{true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto fed = feed({c.input});
    EXPECT_EQ(describe(fed.events), describe(c.expected));
    EXPECT_EQ(fed.passthrough, c.input);
  }
}

// What a running command's output becomes in the one-line screen model.
TEST(Capture, ScreenLineModel) {
  struct Case {
    const char* name;
    // What the command prints, and then what its Output events hold when joined.
    std::string printed;
    std::string captured;
  };
  // Columns in CSI G count from one: after abcdef, 3G stands on c and K erases from there, leaving
  // ab. After abcd, 3D goes back to b and 2X blanks b and c without moving d, so two spaces remain
  // between a and d. In the limit by characters, 4095 x leave one column: the first two-byte
  // character takes it and the second is dropped.
  const Case cases[] = {
      {"carriage return overwrites", "abc\rX\n", "Xbc\n"},
      {"progress redrawn in place", "10%\r20%\n", "20%\n"},
      {"tab to the next multiple of eight", "a\tb\n", "a       b\n"},
      {"backspace", "ab\bc\n", "ac\n"},
      {"column move and erase to the end", "abcdef\x1b[3G\x1b[K\n", "ab\n"},
      {"cursor forward pads with spaces", "ab\x1b[5Cc\n", "ab     c\n"},
      {"cursor back, then erase characters", "abcd\x1b[3D\x1b[2X\n", "a  d\n"},
      {"whole line erased", "abc\x1b[2K\n", "\n"},
      {"erasing the line keeps the cursor", "abc\x1b[2Kx\n", "   x\n"},
      {"cursor home commits a drawn line", "abc\x1b[1;1Hxy\n", "abc\nxy\n"},
      {"trailing blanks dropped", "abc   \n", "abc\n"},
      {"blank line kept", "\n", "\n"},
      {"wide characters take one column each", "\xc3\xa9t\xc3\xa9\r\xe2\x82\xac\n",
       "\xe2\x82\xac"
       "t\xc3\xa9\n"},
      {"colours pass without taking columns", "\x1b[31mred\x1b[0m\n", "red\n"},
      {"other controls do nothing",
       "a\x01\x7f"
       "b\n",
       "ab\n"},
      {"4096 columns at most, a tab after them changes nothing", std::string(5000, 'x') + "\t\n",
       std::string(4096, 'x') + "\n"},
      {"the limit counts characters, not bytes", std::string(4095, 'x') + "\xc3\xa9\xc3\xa9\n",
       std::string(4095, 'x') + "\xc3\xa9\n"},
      {"overwriting wide characters behind the cursor", "\xc3\xa9\xc3\xa9\xc3\xa9\x1b[2Dx\n",
       "\xc3\xa9x\xc3\xa9\n"},
      {"output on the alternate screen is not captured",
       "before\n\x1b[?1049hfull screen\n\x1b[?1049lafter\n", "before\nafter\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The start is needed because text outside a command is not captured, and the finish closes
    // the command in the same read.
    auto fed = feed({osc("133;C") + c.printed + osc("133;D;0")});
    std::string captured;
    for (const auto& e : fed.events)
      if (const auto* o = std::get_if<event::Output>(&e)) captured += o->text;
    EXPECT_EQ(captured, c.captured);
  }
}

TEST(Capture, OneOutputPerReadWithTheUnfinishedLine) {
  // The same capture takes all four reads, since the unfinished line has to survive from one to
  // the next.
  OutputCapture cap{std::string(kToken)};
  (void)feed(cap, {osc("133;C")});
  // The two complete lines go in the first field of the event; thr has no newline yet and goes in
  // the second, as the line stands now.
  auto fed = feed(cap, {"one\ntwo\nthr"});
  EXPECT_EQ(describe(fed.events), describe(Events{event::Output{"one\ntwo\n", "thr"}}));
  // A counter redrawn with CR yields its current state every read, capturing nothing yet.
  fed = feed(cap, {"\r10%\r"});
  // The first CR returns to column one, where 10% covers the three letters of thr. The last CR
  // only moves the cursor, so the line still reads 10%.
  EXPECT_EQ(describe(fed.events), describe(Events{event::Output{"", "10%"}}));
  fed = feed(cap, {"20%\r"});
  EXPECT_EQ(describe(fed.events), describe(Events{event::Output{"", "20%"}}));
}

// The banner, the prompt, the echo of the typed line, what follows the finish and what is
// typed at the next prompt are none of the command's output.
TEST(Capture, TextOutsideCommandsIsNotCaptured) {
  // Only "out" stands between a command start and its finish; everything else lies before the
  // first prompt, at a prompt, in the echo or after the finish.
  const std::vector<std::string> reads = {
      "banner\n" + osc("133;A") + "prompt> ",
      osc("133;B") + "ls\r\n" + osc("133;C") + "out\n" + osc("133;D;0") + "\nafter\n",
      osc("133;A") + "prompt> " + osc("133;B"),
      "typed",
  };
  OutputCapture cap{std::string(kToken)};
  auto fed = feed(cap, reads);
  // Ready comes once although the prompt starts twice. The command is reported empty because no
  // line was announced: the echoed ls is not used in its place.
  EXPECT_EQ(describe(fed.events),
            describe(Events{event::Ready{}, event::CommandStarted{""}, event::Output{"out\n", ""},
                            event::CommandFinished{0, false}}));
  std::string all;
  for (const auto& r : reads) all += r;
  EXPECT_EQ(fed.passthrough, all);
}

TEST(Capture, OverlongAndInterruptedSequencesPassThrough) {
  // 20,000 bytes of payload: too long to be a marker, passed on unparsed.
  std::string longer =
      "\x1b]133;A;" + std::string(20000, 'x') + ";tevask=" + std::string(kToken) + "\a";
  auto fed = feed({longer});
  EXPECT_EQ(fed.passthrough, longer);
  EXPECT_TRUE(fed.events.empty());

  // An OSC cut short by a CSI: the CSI is scanned as usual.
  auto cut = osc("133;C") + "\x1b]133;A\x1b[3Gx\n" + osc("133;D;0");
  fed = feed({cut});
  EXPECT_EQ(fed.passthrough, cut);
  // The x lands in column three behind two blanks, so the CSI was obeyed, and the marker it cut
  // short gave no Ready.
  EXPECT_EQ(describe(fed.events),
            describe(Events{event::CommandStarted{""}, event::Output{"  x\n", ""},
                            event::CommandFinished{0, false}}));
}

// Bytes that are not UTF-8 reach the page as U+FFFD, EF BF BD. E2 82 is a good beginning that x
// cuts short, so it counts as one error; ED A0 80 counts as three, because A0 may not follow ED
// and neither A0 nor 80 can begin a character.
TEST(Capture, Utf8AcrossReadsAndInvalidBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string text;
  };
  const Case cases[] = {
      {"two-byte character split",
       {"a\xc3",
        "\xa9"
        "b"},
       "a\xc3\xa9"
       "b"},
      {"four-byte character split three ways", {"\xf0\x9f", "\x98", "\x80"}, "\xf0\x9f\x98\x80"},
      {"lone invalid byte",
       {"a\xff"
        "b"},
       "a\xef\xbf\xbd"
       "b"},
      {"truncated sequence followed by ASCII", {"\xe2\x82x"}, "\xef\xbf\xbdx"},
      {"surrogate half is three replacements",
       {"\xed\xa0\x80"},
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feed(c.reads).passthrough, c.text);
  }
}

// A whole command cycle split into two reads at every byte gives the page the same text and
// the engine the same events as one read.
TEST(Capture, SplitAtEveryByte) {
  // Between them the fixtures hold a query answered before ready, characters of two and three
  // bytes, both marker endings, a redrawn line and a visit to the alternate screen, so the cuts
  // fall inside each of these.
  const std::vector<std::string> fixtures = {
      "\x1b[6n" + osc("633;P;Cwd=/tmp/h\xc3\xa9") + osc("133;A") + "\x1b[90m\xe2\x9d\xaf\x1b[0m " +
          osc("133;B") + "ls | wc\r\n" + osc("633;E;ls | wc") + osc("133;C", "\x1b\\") +
          "h\xc3\xa9llo w\xc3\xb6rld\r\n\x1b[31mred\x1b[0m\r\n10%\r20%\r\n" + osc("133;D;0") + "\n",
      osc("133;A") + osc("133;B") + "x\r\n" + osc("133;C") + "\x1b[?1049hscreen\x1b[?1049l" +
          "tail\r\n" + osc("133;D;3") + osc("633;P;SilentCd=1"),
  };
  // Two reads may report as two outputs what one read reports as one, so their text is joined and
  // the other events are listed apart. The unfinished line is left out, since a cut in the middle
  // of a line can report it once more.
  auto summary = [](const Fed& fed) {
    std::string text, others;
    for (const auto& e : fed.events) {
      if (const auto* o = std::get_if<event::Output>(&e))
        text += o->text;
      else
        others += describe(e) + "\n";
    }
    return std::tuple(fed.passthrough, fed.replies, text, others, fed.silent_cd);
  };
  for (const auto& whole : fixtures) {
    auto expected = summary(feed({whole}));
    // Runs up to and including the size, so the first and the last split have one empty read,
    // which must change nothing.
    for (std::size_t k = 0; k <= whole.size(); ++k) {
      SCOPED_TRACE(k);
      auto got = summary(feed({whole.substr(0, k), whole.substr(k)}));
      // Stops at the first split that differs; the trace gives its position.
      ASSERT_EQ(got, expected);
    }
  }
}

// The two digits after \x name a character, not a byte, so e9 becomes the two bytes of é. When
// they are no number only the \x is dropped, and \xzz! gives zz!. A sign is accepted, so +f is 15.
// A backslash before q or at the end stays.
TEST(Markers, Unescape) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"a\\\\b", "a\\b"},
      {"\\x3b\\x0a\\x0d\\x1b\\x07", ";\n\r\x1b\a"},
      {"\\x41B", "AB"},
      {"\\x+f", "\x0f"},
      {"\\xe9", "\xc3\xa9"},
      {"\\xzz!", "zz!"},
      {"\\x\xc3\xa9z", "\xc3\xa9z"},
      {"\\q", "\\q"},
      {"end\\", "end\\"},
      {"end\\x", "end"},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape_marker_text(c.in), c.out) << c.in;
}

// The whole text must be a number that fits an int32. A blank in front is refused here although
// the marker "133;D; -5" gives -5: dropping blanks is not this function's part.
TEST(Markers, ExitCode) {
  struct Case {
    std::string_view in;
    std::optional<std::int32_t> code;
  };
  const Case cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1x", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_exit_code(c.in), c.code) << c.in;
}

// Only the first parameter counts, and 1 is the answer when it is missing, zero, too large or no
// number: "+12;3" gives 12, while "?25" gives 1 because it does not begin with a number.
TEST(Capture, CsiParam) {
  EXPECT_EQ(csi_param(""), 1u);
  EXPECT_EQ(csi_param("0"), 1u);
  EXPECT_EQ(csi_param("+12;3"), 12u);
  EXPECT_EQ(csi_param("?25"), 1u);
  EXPECT_EQ(csi_param("99999999999999999999"), 1u);
}

}  // namespace
}  // namespace tevask::term
