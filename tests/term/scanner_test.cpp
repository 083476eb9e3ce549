// The escape-sequence scanner on its own, through a sink that writes down every call.
#include "term/scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevask::term {
namespace {

// Checks the scanner by logging each sink call as a string of its kind and detail, then comparing
// the log with what is expected. One test runs a table of inputs, one probes the length limit, and
// one cuts a mixed input at each character boundary. The sink also gathers the raw bytes, which
// lets the last test compare text however it was divided into runs. A scanner carries an
// unfinished sequence over to its next scan call, so the pieces of one input must go to the same
// scanner.
class RecordingSink final : public ScanSink {
 public:
  std::vector<std::string> calls;

  void text(std::string_view run) override { add("text", run); }
  // The view points at the parameter itself and is valid only during this call, so add has to copy
  // it.
  void control(char c) override { add("control", std::string_view(&c, 1)); }
  void csi(std::string_view params, char final, std::string_view sequence) override {
    add("csi", std::string(params) + "|" + final + "|" + std::string(sequence));
  }
  void osc(std::string_view payload, std::string_view sequence) override {
    add("osc", std::string(payload) + "|" + std::string(sequence));
  }
  void escape(std::string_view sequence) override { add("escape", sequence); }
  void unparsed(std::string_view sequence) override { add("unparsed", sequence); }

  // Every byte the calls were handed, in order: what a sink passing all on would write.
  std::string bytes;

 private:
  void add(const char* kind, std::string_view detail) {
    calls.push_back(std::string(kind) + ":" + std::string(detail));
    // For these two kinds the detail holds the parsed parts before the raw sequence, and only what
    // follows the last '|' is kept: "1;31|m|\x1b[1;31m" adds just "\x1b[1;31m". Input whose bytes
    // are compared must therefore contain no '|' inside a sequence.
    if (std::string_view(kind) == "csi" || std::string_view(kind) == "osc")
      bytes.append(detail.substr(detail.rfind('|') + 1));
    else
      bytes.append(detail);
  }
};

using Calls = std::vector<std::string>;

Calls scan_all(const std::vector<std::string>& pieces) {
  Scanner scanner;
  RecordingSink sink;
  for (const auto& piece : pieces) scanner.scan(piece, sink);
  return sink.calls;
}

TEST(Scanner, CallsTheSinkOncePerRunControlOrSequence) {
  struct Case {
    const char* name;
    std::string input;
    Calls expected;
  };
  // Expected entries read csi:parameters|final|sequence and osc:payload|sequence. Where a hex
  // digit follows an escape, the literal is split in two, since "\x1b7a" would be read as one long
  // hex number.
  const Case cases[] = {
      {"plain text is one run, multi-byte characters included",
       "h\xc3\xa9llo w\xc3\xb6rld",
       {"text:h\xc3\xa9llo w\xc3\xb6rld"}},
      {"controls split the runs",
       "a\r\nb\tc\x7f",
       {"text:a", "control:\r", "control:\n", "text:b", "control:\t", "text:c", "control:\x7f"}},
      {"a CSI with its parameters and final byte",
       "x\x1b[1;31mred",
       {"text:x", "csi:1;31|m|\x1b[1;31m", "text:red"}},
      {"a CSI without parameters", "\x1b[K", {"csi:|K|\x1b[K"}},
      {"private parameters stay in the parameters", "\x1b[?1049h", {"csi:?1049|h|\x1b[?1049h"}},
      {"an OSC ended by BEL", "\x1b]0;title\a", {"osc:0;title|\x1b]0;title\a"}},
      {"an OSC ended by ST", "\x1b]133;A\x1b\\", {"osc:133;A|\x1b]133;A\x1b\\"}},
      {"an OSC payload may hold any character",
       "\x1b]633;E;caf\xc3\xa9 \xe2\x82\xac\a",
       {"osc:633;E;caf\xc3\xa9 \xe2\x82\xac|\x1b]633;E;caf\xc3\xa9 \xe2\x82\xac\a"}},
      {"a two-byte escape",
       "\x1b"
       "7a",
       {"escape:\x1b"
        "7",
        "text:a"}},
      {"an escape with an intermediate", "\x1b(B", {"escape:\x1b(B"}},
      {"two ESCs in a row end the first sequence", "\x1b\x1b", {"escape:\x1b\x1b"}},
      {"an OSC cut short by a CSI is given up, the CSI scanned",
       "\x1b]133;A\x1b[3G",
       {"unparsed:\x1b]133;A", "csi:3|G|\x1b[3G"}},
      {"a control inside a CSI is one of its parameters", "\x1b[1\n2H", {"csi:1\n2|H|\x1b[1\n2H"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_all({c.input}), c.expected);
  }
}

TEST(Scanner, OverlongSequencesAreGivenUpWithTheCharacterThatBrokeThem) {
  struct Case {
    const char* start;
    const char* end;
  };
  for (const auto& c : {Case{"\x1b]", "\a"}, Case{"\x1b[", "m"}}) {
    SCOPED_TRACE(c.start);
    // The parameters may grow one byte past the limit; the byte after that gives up.
    std::string longest = c.start + std::string(kMaxSequenceParams + 1, '1') + c.end;
    auto kept = scan_all({longest});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0].starts_with("unparsed:"));

    // One byte more than the longest accepted run: that last '1' is the one that gives up, and it
    // is reported with the rest in the unparsed call.
    std::string broken = c.start + std::string(kMaxSequenceParams + 2, '1');
    Scanner scanner;
    RecordingSink sink;
    // Ordinary text follows directly, to show that scanning resumes at the very next byte and
    // keeps the two-byte character whole.
    scanner.scan(broken + "\xc3\xa9z", sink);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0], "unparsed:" + broken);
    EXPECT_EQ(sink.calls[1], "text:\xc3\xa9z");
  }
}

// Fed in two pieces split at any byte, the scanner makes the same calls, except that a run of
// text may come in two.
TEST(Scanner, PiecesSplitAnywhereScanAsOne) {
  // Mixes text, a CSI, an OSC ended by ST and one by BEL, an escape with an intermediate, and
  // controls, so the cuts fall inside each kind of sequence.
  const std::string whole = "ab\x1b[12;3Hc\x1b]633;P;Cwd=/t\xc3\xa9\x1b\\d\x1b(0e\x1b]0;t\a\r\n";
  Scanner one;
  RecordingSink expected;
  one.scan(whole, expected);
  // A cut inside "ab" gives text:a and text:b where the whole gives text:ab, so text calls are
  // left out of the call comparison.
  auto without_text = [](const Calls& calls) {
    Calls out;
    for (const auto& c : calls)
      if (!c.starts_with("text:")) out.push_back(c);
    return out;
  };
  // Both ends are included, so an empty first piece and an empty second piece are tried too. A cut
  // before \xa9 is skipped, as 0xA9 & 0xC0 is 0x80.
  for (std::size_t k = 0; k <= whole.size(); ++k) {
    // Never between the bytes of one character: the scanner takes decoded text.
    if (k < whole.size() && (static_cast<unsigned char>(whole[k]) & 0xC0) == 0x80) continue;
    SCOPED_TRACE(k);
    Scanner split;
    RecordingSink got;
    split.scan(whole.substr(0, k), got);
    split.scan(whole.substr(k), got);
    ASSERT_EQ(without_text(got.calls), without_text(expected.calls));
    // Covers the text left out above: the runs may be divided differently, but joined in order
    // they must give the same bytes.
    ASSERT_EQ(got.bytes, expected.bytes);
  }
}

}  // namespace
}  // namespace tevask::term
