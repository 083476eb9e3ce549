/*
 * These tests pin the JSON form of an activity record in both directions, as written text and as a
 * tree. Some parse text with repeated keys kept and then deserialize it; others edit a tree made
 * from the fully populated sample and deserialize that directly. The written side is compared as
 * exact text, so key order, nulls and left-out keys all count. Tables of named cases cover what
 * the reader accepts, refuses or fills with defaults. The last test covers the shortened output
 * that runs carry when written with a tail.
 */
#include <gtest/gtest.h>

#include "activities/activity.hpp"
#include "base/json_writer.hpp"
#include "sample.hpp"

namespace tevask::activities {
namespace {

// Text becomes a tree and then a record; a failure at either stage comes back through the same
// Result, so callers check once and can print error(). Tests about repeated keys must come through
// here, since a tree built by assigning members holds each key once.
Result<Activity> reread(const std::string& text) {
  // As history.json is read: repeated keys kept for each record's own rule.
  auto parsed = json::parse(text, json::Duplicates::KeepAll);
  if (!parsed) return fail(parsed.error());
  return Activity::deserialize(*parsed);
}

// Gives the keys in iteration order. The lists they are compared with are not alphabetical, so the
// checks depend on Json keeping insertion order and fail when two fields merely swap places.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// The sample has to fill the optional fields too: a key that is left out at its default, such as
// dir, explain or autoRun, would otherwise be missing from the lists below.
TEST(ActivityRecord, FullyPopulatedRoundTripsInBothForms) {
  auto a = sample::full_activity();
  auto text = json::to_text(a);
  auto back = reread(text);
  ASSERT_TRUE(back) << back.error();
  // Equality of the records shows that reading lost nothing the comparison covers; the text
  // comparison after it ties the two writers together, so a field added to one must be added to
  // the other at the same position.
  EXPECT_EQ(*back, a);
  // The value sent to the page is the same JSON as the saved text, key for key.
  EXPECT_EQ(json::dump(json::to_tree(a)), text);

  auto v = json::to_tree(a);
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"agent",          "id",
                                                  "folder",         "dir",
                                                  "origin",         "prompt",
                                                  "action",         "title",
                                                  "status",         "createdAt",
                                                  "startedAt",      "finishedAt",
                                                  "progress",       "result",
                                                  "confirmation",   "message",
                                                  "error",          "details",
                                                  "attempts",       "runs",
                                                  "session",        "sessionNumber",
                                                  "clarifications", "explain",
                                                  "customTitle",    "reads",
                                                  "readRequest",    "attachment",
                                                  "autoRun",        "delicate",
                                                  "delicateReason"}));
  // A run has 13 keys here. The last four, interactive, inputs, interrupted and log, are left out
  // of a run holding only defaults, as the "run with its defaults" form further down shows.
  EXPECT_EQ(keys_of(v["runs"][0]),
            (std::vector<std::string>{"command", "output", "truncated", "exitCode", "startedAt",
                                      "durationMs", "running", "cwd", "skipped", "interactive",
                                      "inputs", "interrupted", "log"}));
  // Provider and model belong to the ai kind; a quick origin is written with its kind alone, as in
  // the minimal record below.
  EXPECT_EQ(json::dump(v["origin"]), R"({"kind":"ai","provider":"claude","model":"claude-x"})");
  EXPECT_EQ(
      json::dump(v["readRequest"]),
      R"({"tool":{"type":"list","dir":"src","pattern":"*.mp3"},"label":"Nombres de los archivos"})");
}

TEST(ActivityRecord, MinimalActivityIsWrittenWithItsNullsAndOmissions) {
  auto a = sample::small_activity("id-1", "/p", ActivityStatus::Succeeded);
  // Two kinds of absence meet here: prompt, action or session are written as null, while dir,
  // explain, autoRun, delicate and delicateReason do not appear at all. Moving a field from one
  // group to the other changes this text.
  const std::string expected =
      R"({"agent":{"plan":[],"step":0,"paused":false,"revision":0,"changes":[],"pending":null,)"
      R"("evidence":"","needsCheck":false,"continueNative":false,"calls":0},"id":"id-1",)"
      R"("folder":"/p","origin":{"kind":"quick"},"prompt":null,"action":null,"title":"t",)"
      R"("status":"succeeded","createdAt":1,"startedAt":null,"finishedAt":null,)"
      R"("progress":null,"result":null,"confirmation":null,"message":null,"error":null,)"
      R"("details":[],"attempts":[],"runs":[],"session":null,"sessionNumber":null,)"
      R"("clarifications":[],"customTitle":null,"reads":[],"readRequest":null,)"
      R"("attachment":null})";
  EXPECT_EQ(json::to_text(a), expected);

  // Only the required keys: everything else takes its default.
  auto bare = reread(
      R"({"id":"id-1","folder":"/p","origin":{"kind":"quick"},"title":"t","status":"succeeded",)"
      R"("createdAt":1,"details":[],"attempts":[]})");
  ASSERT_TRUE(bare) << bare.error();
  // Comparing with the same record that produced the long text shows that a left-out key and one
  // written with its default value read alike.
  EXPECT_EQ(*bare, a);

  // The array form: the first 19 values, the rest from their defaults.
  auto array = reread(
      R"([{},"id-1","/p","",{"kind":"quick"},null,null,"t","succeeded",1,null,null,null,null,)"
      R"(null,null,null,[],[]])");
  ASSERT_TRUE(array) << array.error();
  // Array positions follow the key order of the full form, so dir, absent from the object text
  // above, still takes the fourth place. The list can stop after attempts because that is the last
  // required field.
  EXPECT_EQ(*array, a);
}

TEST(ActivityRecord, WriterEscapesOnlyWhatJsonNeeds) {
  std::string out;
  json::append_string(out, "a\tb\"c\\d/é\x1f\x7f\b\f\r\n");
  EXPECT_EQ(out, "\"a\\tb\\\"c\\\\d/é\\u001f\x7f\\b\\f\\r\\n\"");
  // append_string adds to the end of the buffer, so the first result must go before the second is
  // compared.
  out.clear();
  // Bytes that are not UTF-8 become U+FFFD, so the file always parses.
  json::append_string(out, "x\xC3(\xED\xA0\x80y\xF0\x9F\x98\x80");
  // The lone 0xC3 gives one replacement and the "(" after it survives. ED A0 80 encodes a
  // surrogate, which UTF-8 forbids, and gives three replacements, one for each byte. The four-byte
  // character at the end is valid and stays as it is.
  EXPECT_EQ(out, "\"x\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy\xF0\x9F\x98\x80\"");
  EXPECT_TRUE(json::parse(out));
}

// Each case changes one place of a valid activity (a JSON pointer set to a value, or removed
// when `value` is null) and says whether the activity still reads.
struct Case {
  const char* what;
  // The parent must exist in the full sample. The last part may be new, as with /extra, which is
  // how unknown keys are added.
  const char* pointer;
  // JSON text, so the string "null" sets a JSON null while a null pointer removes the key. The two
  // can differ: a missing agent reads, and so does a missing clarifications, but a null
  // clarifications is refused.
  const char* value;
  bool reads;
};

// Neighbouring rows mark both sides of a rule. Enum values read as a string or as a one-key object
// holding null. Numbers stop at their width: 4294967295 fits sessionNumber and 4294967296 does
// not. Arrays have a shortest and a longest length: a run needs seven values, up to running, and
// fourteen exceed its 13 fields. An error object may omit status, provider and detail, yet its
// array form needs all five places.
const Case kCases[] = {
    {"status as a one-key object", "/status", R"({"running":null})", true},
    {"status with a capital letter", "/status", R"("Running")", false},
    {"status object with a value", "/status", R"({"running":1})", false},
    {"status as an empty object", "/status", R"({})", false},
    {"status as a number", "/status", "2", false},
    {"missing createdAt", "/createdAt", nullptr, false},
    {"negative createdAt", "/createdAt", "-1", false},
    {"fractional createdAt", "/createdAt", "1.5", false},
    {"createdAt in exponent form", "/createdAt", "1e3", false},
    {"sessionNumber at the 32-bit limit", "/sessionNumber", "4294967295", true},
    {"sessionNumber past 32 bits", "/sessionNumber", "4294967296", false},
    {"null prompt", "/prompt", "null", true},
    {"missing prompt", "/prompt", nullptr, true},
    {"null dir", "/dir", "null", false},
    {"null runs", "/runs", "null", false},
    {"null autoRun", "/autoRun", "null", false},
    {"null title", "/title", "null", false},
    {"missing details", "/details", nullptr, false},
    {"missing agent", "/agent", nullptr, true},
    {"unknown key with any value", "/extra", R"({"deep":[1,{"x":null}]})", true},
    {"origin ai without provider", "/origin", R"({"kind":"ai","model":"m"})", false},
    {"origin quick with extra keys", "/origin", R"({"kind":"quick","provider":5})", true},
    {"origin of another kind", "/origin", R"({"kind":"manual"})", false},
    {"origin provider as a display name", "/origin/provider", R"("Claude")", false},
    {"origin provider as a one-key object", "/origin/provider", R"({"grok":null})", true},
    {"origin as an array", "/origin", R"(["ai","local","m"])", true},
    {"error without status, provider and detail", "/error",
     R"({"kind":"connection","message":"x"})", true},
    {"error without message", "/error/message", nullptr, false},
    {"error status past 16 bits", "/error/status", "65536", false},
    {"error kind unknown", "/error/kind", R"("timeout")", false},
    {"error as a five-element array", "/error", R"(["connection","x",null,null,null])", true},
    {"error as a four-element array", "/error", R"(["connection","x",null,null])", false},
    {"agent as an empty object", "/agent", "{}", true},
    {"agent as an empty array", "/agent", "[]", true},
    {"agent revision past 32 bits", "/agent/revision", "4294967296", false},
    {"agent step as a fraction", "/agent/step", "1.5", false},
    {"agent evidence null", "/agent/evidence", "null", false},
    {"pending without args", "/agent/pending/args", nullptr, false},
    {"pending args null", "/agent/pending/args", "null", true},
    {"run without running", "/runs/0/running", nullptr, false},
    {"run without truncated", "/runs/0/truncated", nullptr, true},
    {"run startedAt negative", "/runs/0/startedAt", "-1", false},
    {"run exitCode negative", "/runs/0/exitCode", "-1", true},
    {"run of seven values", "/runs/0", R"(["ls","",false,null,1,null,false])", true},
    {"run of six values", "/runs/0", R"(["ls","",false,null,1,null])", false},
    {"run of fourteen values", "/runs/0",
     R"(["ls","",false,null,1,null,false,null,[],null,[],false,null,1])", false},
    {"interactive kind unknown", "/runs/0/interactive", R"({"kind":"tty","label":"x"})", false},
    {"interactive as a pair", "/runs/0/interactive", R"(["screen","vim"])", true},
    {"step without params", "/details/0/params", nullptr, false},
    {"step without durationMs", "/details/0/durationMs", nullptr, true},
    {"step kind unknown", "/details/0/kind", R"("shell")", false},
    {"step kind as a one-key object", "/details/0/kind", R"({"ai":null})", true},
    {"step exitCode past 32 bits", "/details/0/exitCode", "3000000000", false},
    {"step of eleven values", "/details/0", R"(["ai","t","o",null,[],null,[],null,null,null,5])",
     true},
    {"step of ten values", "/details/0", R"(["ai","t","o",null,[],null,[],null,null,null])", false},
    {"attempt without message", "/attempts/0/message", nullptr, true},
    {"attempt without ok", "/attempts/0/ok", nullptr, false},
    {"attempt provider unknown", "/attempts/0/provider", R"("otro")", false},
    {"progress without current", "/progress/current", nullptr, true},
    {"progress without bytes", "/progress/bytes", nullptr, false},
    {"progress scannedFiles negative", "/progress/scannedFiles", "-1", false},
    {"progress scannedFiles fractional", "/progress/scannedFiles", "1.5", false},
    {"read tool of an unknown type", "/readRequest/tool/type", R"("folder")", false},
    {"read tool without type", "/readRequest/tool/type", nullptr, false},
    {"read tool with the tag last", "/readRequest/tool", R"({"dir":"src","type":"list"})", true},
    {"read tool as an array", "/readRequest/tool", R"(["view","a.txt"])", true},
    {"clarifications null", "/clarifications", "null", false},
    {"clarifications missing", "/clarifications", nullptr, true},
    {"clarification with an extra key", "/clarifications/0/extra", "1", true},
    {"read step allowed as a string", "/reads/0/allowed", R"("true")", false},
    {"script manager null", "/confirmation/manager", "null", false},
    {"script manager as a pair", "/confirmation/manager", R"(["npm","archivo x"])", true},
    {"action without its own fields", "/action", R"({"type":"gitStatus","x":1})", true},
    {"large-files action without limit", "/action", R"({"type":"largeFiles"})", false},
    {"large-files limit negative", "/action", R"({"type":"largeFiles","limit":-1})", false},
    {"large-files limit fractional", "/action", R"({"type":"largeFiles","limit":10.5})", false},
    {"run-command title null", "/action", R"({"type":"runCommand","id":"c","title":null})", false},
    {"script action as an array", "/action", R"(["runScript","build"])", true},
    {"field-less action with more values", "/action", R"(["gitStatus",1])", false},
    {"action as a string", "/action", R"("exec")", false},
    {"action tag as a number", "/action", R"({"type":3})", false},
    {"action as an empty object", "/action", "{}", false},
    {"result of an unknown type", "/result", R"({"type":"bogus"})", false},
    {"result as a number", "/result", "5", false},
};

TEST(ActivityRecord, ReaderRefusesWhatBreaksTheRules) {
  // The unedited sample must itself be readable, as the round-trip test checks; otherwise the
  // refusals below would prove nothing about the place they change.
  const Json base = json::to_tree(sample::full_activity());
  for (const auto& c : kCases) {
    // A fresh copy for each case keeps one edit from leaking into the next.
    Json v = base;
    Json::json_pointer ptr(c.pointer);
    // Removal goes through the parent because erase works on the container. Erasing by name needs
    // an object there, so a removing case must point at a key and not at an array element. Erasing
    // a key the sample lacks does nothing, so a mistyped pointer would test the unedited record.
    if (c.value == nullptr)
      v[ptr.parent_pointer()].erase(ptr.back());
    else
      v[ptr] = Json::parse(c.value);
    auto read = Activity::deserialize(v);
    // EXPECT lets the remaining cases run after a failure. The reader's reason is added only when
    // it refused, since error() has no meaning on a successful result.
    EXPECT_EQ(read.has_value(), c.reads) << c.what << (read ? "" : ": " + read.error());
  }
}

// Reading a record and writing it back gives its one written form.
TEST(ActivityRecord, NestedRecordsAreWrittenBackInTheirOwnForm) {
  struct Form {
    const char* what;
    const char* pointer;
    const char* input;
    const char* written;
  };
  // Inputs come with keys out of order, missing or given by position, and each comes back in fixed
  // order with defaults filled in: hideTechnical becomes true and pattern null. Proposal arguments
  // are the exception, free JSON whose own order is kept, so "z" stays before "a".
  const Form forms[] = {
      {"list read without pattern", "/readRequest/tool", R"({"dir":"src","type":"list"})",
       R"({"type":"list","dir":"src","pattern":null})"},
      {"saved command with only its id", "/action", R"({"type":"runCommand","id":"c1"})",
       R"({"type":"runCommand","id":"c1","title":"","command":""})"},
      {"largest files with only a limit", "/action", R"({"limit":5,"type":"largeFiles"})",
       R"({"type":"largeFiles","limit":5,"hideTechnical":true})"},
      {"result tag moved to the front", "/result",
       R"({"state":"notInstalled","message":"m","type":"git"})",
       R"({"type":"git","state":"notInstalled","message":"m"})"},
      {"progress without current", "/progress",
       R"({"scannedFiles":1,"scannedDirs":2,"skipped":3,"bytes":4})",
       R"({"scannedFiles":1,"scannedDirs":2,"skipped":3,"bytes":4,"current":null})"},
      {"proposal arguments keep their order", "/agent/pending",
       R"({"destination":"d","args":{"z":1,"a":[true,null]},"name":"n"})",
       R"({"name":"n","args":{"z":1,"a":[true,null]},"destination":"d"})"},
      {"run with its defaults", "/runs/0",
       R"({"command":"ls","output":"","startedAt":3,"running":false})",
       R"({"command":"ls","output":"","truncated":false,"exitCode":null,"startedAt":3,)"
       R"("durationMs":null,"running":false,"cwd":null,"skipped":[]})"},
      {"step of kind ai from an array", "/details/0",
       R"(["ai","t","o",null,[],null,[],null,null,null,5])",
       R"({"kind":"ai","title":"t","operation":"o","program":null,"args":[],"cwd":null,)"
       R"("params":[],"exitCode":null,"output":null,"error":null,"durationMs":5})"},
  };
  const Json base = json::to_tree(sample::full_activity());
  for (const auto& f : forms) {
    Json v = base;
    Json::json_pointer ptr(f.pointer);
    // The whole value at the pointer is replaced, so nothing of the sample's own record there can
    // fill a key that the input leaves out.
    v[ptr] = Json::parse(f.input);
    auto read = Activity::deserialize(v);
    ASSERT_TRUE(read) << f.what << ": " << read.error();
    // Only the part at the pointer is compared, so the rest of the sample can change without
    // touching these expectations.
    EXPECT_EQ(json::dump(json::to_tree(*read)[ptr]), f.written) << f.what;
  }
}

// The activity's own records keep the last value of a key given twice in the text; the records
// of the built-in actions and the AI error refuse it.
TEST(ActivityRecord, RepeatedKeysFollowTheRuleOfTheirRecord) {
  // Left without its closing brace so that each use can append members and close it. It has no id,
  // which lets the first use give id twice and obliges the others to supply one.
  const std::string head =
      R"({"folder":"/p","origin":{"kind":"quick"},"title":"t","status":"failed",)"
      R"("createdAt":1,"details":[],"attempts":[])";
  auto twice = reread(head + R"(,"id":"first","id":"second","prompt":"p","prompt":null})");
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->id, "second");
  // The later null wins over "p" and clears the prompt; a reader that skipped nulls would leave
  // "p" behind.
  EXPECT_FALSE(twice->prompt);

  auto args =
      reread(head + R"(,"id":"x","agent":{"pending":{"name":"n","args":{"a":1,"b":2,"a":3},)"
                    R"("destination":"d"}}})");
  ASSERT_TRUE(args) << args.error();
  // Free JSON arguments follow the last-value rule too, but the key keeps its first position: a:1,
  // b:2, a:3 becomes a:3 and then b:2.
  EXPECT_EQ(json::dump(args->agent.pending->args), R"({"a":3,"b":2})");

  struct Refused {
    const char* what;
    const char* member;
  };
  // Each member repeats a key inside an action, a result or an error, at the top or nested. Even
  // "type" given twice with the same value is refused, so the check is on the key and not on
  // conflicting values.
  const Refused refused[] = {
      {"action tag twice", R"("action":{"type":"exec","type":"exec","command":"ls"})"},
      {"action field twice", R"("action":{"type":"exec","command":"ls","command":"pwd"})"},
      {"error member twice", R"("error":{"kind":"connection","message":"a","message":"b"})"},
      {"key twice deep in a result",
       R"("result":{"type":"scripts","scripts":[{"name":"a","name":"b"}]})"},
  };
  for (const auto& r : refused) {
    auto a = reread(head + R"(,"id":"x",)" + r.member + "}");
    ASSERT_FALSE(a) << r.what;
    // The prefix matters: without it, a refusal for another reason, such as a missing field, would
    // pass as a duplicate being caught.
    EXPECT_TRUE(a.error().starts_with("duplicate field")) << r.what << ": " << a.error();
  }
}

// A folder's records carry a running run's output from the snapshot's tail, where its live
// output goes on, and a finished run's only as far as its card shows; each cut starts at a line
// and says it cut.
TEST(ActivityRecord, RunsCarryTheTailTheirCardNeeds) {
  std::string lines;
  // Sizes are in bytes, and "í" takes two. The text has to be longer than both tail limits, or the
  // two cases that expect a cut would have nothing to cut.
  for (int i = 0; lines.size() < 40'000; ++i) lines += "línea " + std::to_string(i) + "\n";
  const struct {
    bool running;
    std::string output;
    // An upper limit in bytes. The last case, with exactly kSnapshotTail bytes, shows that the
    // limit is inclusive: output of that size is kept whole.
    std::size_t most;
    bool cut;
  } cases[] = {
      {true, lines, kSnapshotTail, true},
      {false, lines, kCardTail, true},
      {false, "corta\n", kCardTail, false},
      {true, std::string(kSnapshotTail, 'x'), kSnapshotTail, false},
  };
  for (const auto& c : cases) {
    TermRun run;
    run.command = "cmd";
    run.output = c.output;
    run.running = c.running;
    std::string text;
    json::TextWriter w(text);
    write_with_tail(w, run);
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    auto tail = (*parsed)["output"].get<std::string>();
    EXPECT_LE(tail.size(), c.most) << c.running;
    // The tail is a plain suffix of the output with no marker in front, unlike the copies saved to
    // history; the truncated flag alone tells that something was dropped.
    EXPECT_TRUE(c.output.ends_with(tail));
    EXPECT_EQ((*parsed)["truncated"], c.cut);
    if (c.cut) {
      // Moving the cut forward to a line start loses less than one line. Lines here are at most 12
      // bytes, such as "línea 1234" and its newline, so 100 is ample room; longer test lines would
      // need a larger margin.
      EXPECT_GT(tail.size(), c.most - 100) << c.running;
      // The byte just before the tail must end the previous line. The index is valid only while
      // the tail is shorter than the output, so this check belongs to the cut cases.
      EXPECT_EQ(c.output[c.output.size() - tail.size() - 1], '\n');
    } else {
      EXPECT_EQ(tail, c.output);
    }
  }
}

}  // namespace
}  // namespace tevask::activities
