#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "activities/history.hpp"
#include "activities/store.hpp"
#include "host/files.hpp"
#include "sample.hpp"
#include "support/eventually.hpp"
#include "support/saver_gate.hpp"
#include "support/temp_dir.hpp"

namespace tevask::activities {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Fixture {
  tevask::test::TempDir dir;
  fs::path file = dir.path() / "history.json";
  std::shared_ptr<sample::RecordingSink> sink = std::make_shared<sample::RecordingSink>();
  ActivityStore store{std::make_shared<EventHub>(sink)};

  void put(const std::string& text) { ASSERT_TRUE(host::write_atomic(file, text)); }
  std::string text() { return host::read_file(file).value().value_or(""); }
  Json saved() { return json::parse(text()).value(); }
};

std::string activity_text(Activity a) {
  return json::to_text(a);
}

TermRun run_of(std::string command, std::string output, bool running = false) {
  TermRun r;
  r.command = std::move(command);
  r.output = std::move(output);
  r.started_at = 5;
  r.running = running;
  return r;
}

TEST(HistoryFile, LoadClosesWhatWasStillOpen) {
  Fixture f;
  auto waiting = sample::full_activity();
  waiting.id = "waiting";
  waiting.status = ActivityStatus::AwaitingConfirmation;
  waiting.finished_at.reset();
  auto done = sample::small_activity("done", "/p", ActivityStatus::Succeeded);
  done.message = "Hecho.";
  done.runs.push_back(run_of("make", "", true));
  auto twin = sample::small_activity("done", "/p", ActivityStatus::Failed);
  // Written by hand: a title given twice keeps its second value, as in any plain parse.
  const std::string repeated =
      R"({"id":"raw","folder":"/p","origin":{"kind":"quick"},"title":"a","title":"b",)"
      R"("status":"declined","createdAt":1,"details":[],"attempts":[]})";
  f.put("  [" + activity_text(waiting) + "," + activity_text(done) + "," + activity_text(twin) +
        "," + repeated + "]\n");

  auto report = f.store.load_history(f.file);
  EXPECT_TRUE(report.clean);
  EXPECT_EQ(report.loaded, 3u);
  auto list = f.store.list_activities();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].title, "b");

  const auto& w = list[0];
  EXPECT_EQ(w.status, ActivityStatus::Cancelled);
  EXPECT_EQ(w.message, "Se interrumpió al cerrar Tevask.");
  EXPECT_EQ(w.finished_at, w.created_at);
  EXPECT_FALSE(w.confirmation);
  EXPECT_FALSE(w.progress);
  EXPECT_FALSE(w.runs[0].running);
  EXPECT_TRUE(w.runs[0].interrupted);

  // A finished activity keeps its status and message; only its runs are closed. The second
  // element with the same id is dropped.
  const auto& d = list[1];
  EXPECT_EQ(d.status, ActivityStatus::Succeeded);
  EXPECT_EQ(d.message, "Hecho.");
  EXPECT_FALSE(d.runs[0].running);
  EXPECT_TRUE(d.runs[0].interrupted);
  EXPECT_EQ(f.sink->size(), 0u);  // loading publishes nothing
}

TEST(HistoryFile, DamagedFileIsKeptAsideBeforeAnySaveReplacesIt) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t loaded;
  };
  const std::string valid =
      activity_text(sample::small_activity("ok", "/p", ActivityStatus::Failed));
  const Case cases[] = {
      {"an object", "{}", 0},
      {"an array never closed", "[" + valid, 0},
      {"text after the array", "[" + valid + "] x", 0},
      {"one element that is not an activity", "[1," + valid + "]", 1},
      {"invalid UTF-8", "[\"\xC3\x28\"]", 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.put(c.text);
    auto report = f.store.load_history(f.file);
    EXPECT_FALSE(report.clean) << c.what;
    EXPECT_EQ(report.loaded, c.loaded) << c.what;
    ASSERT_TRUE(report.kept_aside) << c.what;
    EXPECT_EQ(host::read_file(*report.kept_aside).value(), c.text) << c.what;

    // Saving goes on as usual afterwards.
    f.store.create_activity("/p", Origin::quick(), {}, {}, ActivityStatus::Running, "nuevo")
        .value();
    f.store.save_history();
    EXPECT_EQ(f.saved().size(), c.loaded + 1) << c.what;
    EXPECT_EQ(host::read_file(*report.kept_aside).value(), c.text) << c.what;
  }

  // A second damaged start keeps its own copy: the first backup is never overwritten.
  Fixture f;
  f.put("[");
  auto first = f.store.load_history(f.file);
  f.put("{");
  ActivityStore again{std::make_shared<EventHub>(f.sink)};
  auto second = again.load_history(f.file);
  ASSERT_TRUE(first.kept_aside && second.kept_aside);
  EXPECT_NE(*first.kept_aside, *second.kept_aside);
  EXPECT_EQ(host::read_file(*first.kept_aside).value(), "[");
  EXPECT_EQ(host::read_file(*second.kept_aside).value(), "{");
}

// Files larger than `bytes` cannot be written while it lives; the signal that would end the
// process is ignored, so the write fails instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_{};
};

TEST(HistoryFile, ADamagedFileThatCouldNotBeCopiedIsNeverReplaced) {
  Fixture f;
  const std::string damaged = "[" + std::string(256, 'x');
  f.put(damaged);
  {
    // Its copy cannot be written; an empty history ("[]") still could.
    FileSizeLimit limit(64);
    auto report = f.store.load_history(f.file);
    EXPECT_FALSE(report.clean);
    EXPECT_FALSE(report.kept_aside);
    f.store.schedule_history_save();
    EXPECT_FALSE(f.store.history_save_pending()) << "saving stays off";
    f.store.save_history();  // the exit's save
  }
  EXPECT_EQ(f.store.history_writes(), 0u);
  EXPECT_EQ(f.text(), damaged);
}

TEST(HistoryFile, MissingFileIsACleanEmptyStartAndUnreadableOneIsMovedAside) {
  Fixture missing;
  auto report = missing.store.load_history(missing.file);
  EXPECT_TRUE(report.clean);
  EXPECT_FALSE(report.kept_aside);
  EXPECT_FALSE(fs::exists(missing.file.string() + ".bak"));

  // A history.json that cannot be read at all (here a folder) is moved out of the way.
  Fixture blocked;
  fs::create_directory(blocked.file);
  report = blocked.store.load_history(blocked.file);
  EXPECT_FALSE(report.clean);
  ASSERT_TRUE(report.kept_aside);
  EXPECT_TRUE(fs::is_directory(*report.kept_aside));
  blocked.store.save_history();
  EXPECT_EQ(blocked.text(), "[]");
}

TEST(HistoryFile, SavedCopiesAreTrimmedAndTheStoreIsNot) {
  Fixture f;
  f.store.load_history(f.file);
  auto a =
      f.store.create_activity("/p", Origin::quick(), {}, {}, ActivityStatus::Running, "t").value();
  const std::string long_output = "x" + std::string(65536, 'a');  // 65,537 bytes
  const std::string exact_output(65536, 'b');                     // kept whole
  const std::string multibyte = "é" + std::string(65535, 'c');    // cut inside "é"
  const std::string long_error = "e" + std::string(16384, 'f');   // 16,385 bytes
  f.store.update_activity(a.id, [&](Activity& x) {
    x.runs = {run_of("1", long_output), run_of("2", exact_output), run_of("3", multibyte)};
    DetailStep step;
    step.output = "kept only in memory";
    step.error = long_error;
    x.details = {step};
    x.agent.paused = true;
    x.agent.pending = Proposal{"usar_mcp", nullptr, "http://mcp"};
  });
  f.store.save_history();

  auto saved = f.saved();
  const auto& runs = saved[0]["runs"];
  // Compared as truth values: a failure should not print 64 KiB.
  EXPECT_TRUE(runs[0]["output"] == "…\n" + std::string(65536, 'a'));
  EXPECT_EQ(runs[0]["truncated"], true);
  EXPECT_TRUE(runs[1]["output"] == exact_output);
  EXPECT_EQ(runs[1]["truncated"], false);
  // The cut falls in the middle of "é": the tail starts after it and is shorter.
  EXPECT_TRUE(runs[2]["output"] == "…\n" + std::string(65535, 'c'));
  const auto& step = saved[0]["details"][0];
  EXPECT_TRUE(step["output"].is_null());
  EXPECT_TRUE(step["error"] == "…\n" + std::string(16384, 'f'));
  EXPECT_TRUE(saved[0]["agent"]["pending"].is_null());
  EXPECT_EQ(saved[0]["agent"]["paused"], false);

  auto stored = f.store.get_activity(a.id);
  EXPECT_TRUE(stored->runs[0].output == long_output);
  EXPECT_TRUE(stored->agent.pending);

  // Apart from what the file drops, the saved copy is the whole record.
  auto full = sample::full_activity();
  auto copy = saved_copy(full);
  full.agent.pending.reset();
  full.agent.paused = false;
  full.details[0].output.reset();
  EXPECT_TRUE(copy == full);
}

// Loading takes each text out of the reader's buffer, which a long text grows and the next one
// reuses: texts of every length one after another, and a file saved again must lose nothing.
TEST(HistoryFile, AHistoryReadAndSavedAgainIsTheSameFile) {
  Fixture f;
  auto full = sample::full_activity();
  full.agent.pending.reset();
  full.agent.paused = false;
  full.details[0].output.reset();
  close_interrupted(full);  // what a load does to a record still open
  auto runs = sample::small_activity("runs", "/p", ActivityStatus::Succeeded);
  const std::string long_text = "\x1b[32m\xc3\xa9\"\\\n" + std::string(70000, 'a') + "\xc3\xa9";
  for (const std::string& output :
       {long_text, std::string("ok\n"), std::string(), std::string(15, 'b'), std::string(16, 'c'),
        std::string(5000, 'd') + "\t\x01\n", std::string("\xe2\x80\xa6\nfin")}) {
    runs.runs.push_back(run_of("cmd " + std::to_string(output.size()), output));
    runs.runs.back().log = "runs-" + std::to_string(runs.runs.size()) + ".log";
  }
  std::string first =
      "[" + activity_text(saved_copy(full)) + "," + activity_text(saved_copy(runs)) + "," +
      activity_text(saved_copy(sample::small_activity("x", "/q", ActivityStatus::Failed))) + "]";
  f.put(first);
  ASSERT_TRUE(f.store.load_history(f.file).clean);
  f.store.save_history();
  EXPECT_TRUE(f.text() == first) << "the second save differs from the file it read";
  auto loaded = f.store.get_activity("runs");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->runs[0].output == keep_saved_tail(long_text, kSavedOutputBytes));
  EXPECT_TRUE(loaded->runs[1].output == "ok\n");
}

TEST(HistoryFile, BurstOfChangesIsOneDelayedWriteAndExitSaveIsImmediate) {
  Fixture f;
  // Before the load there is no path: nothing is written.
  f.store.save_history();
  EXPECT_EQ(f.store.history_writes(), 0u);
  EXPECT_FALSE(fs::exists(f.file));

  // The saver waits at the test's gate, not for its delay: the burst is whole before it wakes.
  test::SaverGate gate(ActivityStore::kSaveDelay);
  f.store.load_history(f.file);
  auto a =
      f.store.create_activity("/p", Origin::quick(), {}, {}, ActivityStatus::Running, "t").value();
  for (int i = 0; i < 50; ++i)
    f.store.update_activity(a.id, [i](Activity& x) { x.message = std::to_string(i); });
  ASSERT_TRUE(gate.wait_arrived(1));
  EXPECT_EQ(f.store.history_writes(), 0u);
  gate.open();
  ASSERT_TRUE(test::eventually([&] { return f.store.history_writes() == 1; }));
  EXPECT_EQ(f.saved()[0]["message"], "49");

  // A later change schedules its own save (held at the gate again, so it is seen pending).
  gate.close();
  EXPECT_FALSE(f.store.history_save_pending());
  f.store.update_activity(a.id, [](Activity& x) { x.message = "otra"; });
  EXPECT_TRUE(f.store.history_save_pending());
  gate.open();
  ASSERT_TRUE(test::eventually([&] { return f.store.history_writes() == 2; }));

  // The exit save does not wait for the delay.
  f.store.update_activity(a.id, [](Activity& x) { x.message = "al salir"; });
  f.store.save_history();
  EXPECT_EQ(f.saved()[0]["message"], "al salir");
}

}  // namespace
}  // namespace tevask::activities
