#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "activities/history.hpp"
#include "activities/store.hpp"
#include "host/files.hpp"
#include "sample.hpp"
#include "support/temp_dir.hpp"

namespace tevask::activities {
namespace {

struct Fixture {
  std::shared_ptr<sample::RecordingSink> sink = std::make_shared<sample::RecordingSink>();
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>(sink);
  ActivityStore store{hub};

  Activity create(const std::string& folder, ActivityStatus status) {
    return store.create_activity(folder, Origin::quick(), std::nullopt, std::nullopt, status, "t")
        .value();
  }
  // Seeds the store through a history file, the quick way to hold thousands of activities.
  void seed(const std::vector<Activity>& activities, const std::filesystem::path& file) {
    std::string text;
    json::TextWriter w(text);
    write_activities_json(w, activities);
    ASSERT_TRUE(host::write_atomic(file, text));
    store.load_history(file);
  }
  std::vector<std::string> removed() {
    std::vector<std::string> ids;
    for (auto& e : sink->take())
      if (auto* r = std::get_if<EngineEvent::Removed>(&e.value)) ids.push_back(r->id);
    return ids;
  }
};

std::vector<Activity> finished(std::size_t n, const std::string& prefix, std::size_t folders) {
  std::vector<Activity> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(sample::small_activity(
        prefix + std::to_string(i), "/f" + std::to_string(i % folders), ActivityStatus::Succeeded));
  return out;
}

TEST(ActivityStore, PruneSkipsActiveActivitiesOfTheFolder) {
  Fixture f;
  auto running = f.create("/p", ActivityStatus::Running);
  auto second = f.create("/p", ActivityStatus::Succeeded);
  // Taken while the activity exists: an unknown id would give a fresh flag, already set.
  auto second_flag = f.store.activity_cancel_flag(second.id);
  auto running_flag = f.store.activity_cancel_flag(running.id);
  ASSERT_FALSE(*second_flag);
  for (int i = 0; i < 298; ++i) f.create("/p/", ActivityStatus::Failed);
  f.sink->take();
  // What a history save copying the store as the new activity is announced would find.
  std::size_t seen_at_publish = 0;
  f.sink->on_emit = [&](const EngineEvent& e) {
    if (std::holds_alternative<EngineEvent::Snapshot>(e.value))
      seen_at_publish = f.store.folder_activity_ids("/p").size();
  };
  auto newest = f.create("/p", ActivityStatus::Succeeded);
  f.sink->on_emit = nullptr;
  EXPECT_EQ(seen_at_publish, 300u);
  auto events = f.sink->take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<EngineEvent::Snapshot>(events[0].value).activity.id, newest.id);
  EXPECT_EQ(std::get<EngineEvent::Removed>(events[1].value).id, second.id);
  EXPECT_TRUE(f.store.get_activity(running.id));
  EXPECT_EQ(f.store.folder_activity_ids("/p").size(), 300u);
  // Pruning drops a finished activity without cancelling it, and leaves the running one alone.
  EXPECT_FALSE(*second_flag);
  EXPECT_FALSE(*running_flag);
  EXPECT_FALSE(*f.store.activity_cancel_flag(running.id));

  Fixture busy;
  for (int i = 0; i < 301; ++i) busy.create("/q", ActivityStatus::Interpreting);
  EXPECT_TRUE(busy.removed().empty());
  EXPECT_EQ(busy.store.folder_activity_ids("/q").size(), 301u);
}

TEST(ActivityStore, StorePassTrimsToThreeThousandAndCountsTheFolderPass) {
  tevask::test::TempDir dir;
  {
    // A history of 3,500 loaded at start-up shrinks to 3,000 at the first creation.
    Fixture f;
    f.seed(finished(3500, "h", 12), dir.path() / "a.json");
    f.sink->take();
    f.create("/elsewhere", ActivityStatus::Running);
    auto removed = f.removed();
    ASSERT_EQ(removed.size(), 501u);
    for (std::size_t i = 0; i < removed.size(); ++i) EXPECT_EQ(removed[i], "h" + std::to_string(i));
    EXPECT_EQ(f.store.list_activities().size(), 3000u);
  }
  {
    // 3,000 held, 300 of them in /f0: one more in /f0 removes one activity, not two.
    Fixture f;
    std::vector<Activity> seed = finished(2700, "o", 1);
    for (auto& a : seed) a.folder = "/other";
    auto mine = finished(300, "m", 1);
    seed.insert(seed.begin() + 100, mine.begin(), mine.end());
    f.seed(seed, dir.path() / "b.json");
    f.sink->take();
    f.create("/f0", ActivityStatus::Succeeded);
    EXPECT_EQ(f.removed(), std::vector<std::string>{"m0"});
  }
}

TEST(ActivityStore, CancelFlagsCopiesAndUnknownIds) {
  Fixture f;
  auto a = f.create("/p", ActivityStatus::Running);
  auto flag = f.store.activity_cancel_flag(a.id);
  EXPECT_FALSE(*flag);
  EXPECT_TRUE(*f.store.activity_cancel_flag("nobody"));

  auto copy = f.store.get_activity(a.id);
  copy->title = "changed outside";
  copy->runs.push_back({});
  EXPECT_EQ(f.store.get_activity(a.id)->title, "t");
  EXPECT_TRUE(f.store.get_activity(a.id)->runs.empty());

  f.sink->take();
  EXPECT_EQ(f.store.try_update_activity("nobody", [](Activity&) -> Result<int> { return 1; }),
            Result<int>(fail(std::string(ActivityStore::kNoSuchActivity))));
  auto refused = f.store.try_update_activity(a.id, [](Activity& x) -> Result<int> {
    x.title = "half done";
    return fail("No.");
  });
  EXPECT_EQ(refused.error(), "No.");
  EXPECT_FALSE(f.store.update_activity("nobody", [](Activity&) {}));
  f.store.remove_activity("nobody");
  EXPECT_EQ(f.sink->size(), 0u);

  f.store.remove_activity(a.id);
  EXPECT_TRUE(*flag);
  EXPECT_EQ(f.removed(), std::vector<std::string>{a.id});
  EXPECT_FALSE(f.store.get_activity(a.id));
}

TEST(ActivityStore, FoldersMatchByKeyAndRelocateTogether) {
  Fixture f;
  auto a = f.create("/home/ana/p", ActivityStatus::Succeeded);
  auto b = f.create(" /home/ana/p/ ", ActivityStatus::Succeeded);
  auto c = f.create("/home/ana/P", ActivityStatus::Succeeded);  // another folder on Linux
  EXPECT_EQ(f.store.folder_activity_ids("/home/ana/p//"), (std::vector<std::string>{a.id, b.id}));
  f.sink->take();
  f.store.relocate_activities("/home/ana/p", "/srv/p");
  auto events = f.sink->take();
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(f.store.get_activity(b.id)->folder, "/srv/p");
  EXPECT_EQ(f.store.get_activity(c.id)->folder, "/home/ana/P");
  f.store.relocate_activities("/nowhere", "/x");
  EXPECT_EQ(f.sink->size(), 0u);
}

// Threads create (and so prune), change, remove and stream output at once. Every event must
// leave with the store lock free, and for each activity a snapshot saying "output up to n was
// queued" must come after the output events carrying 0..n.
TEST(ActivityStore, ConcurrentChangesPublishInOrderAndNeverUnderTheLock) {
  Fixture f;
  std::atomic<int> under_lock{0};
  f.sink->on_emit = [&](const EngineEvent&) {
    if (f.store.lock_held_here()) ++under_lock;
  };

  constexpr int kStreams = 4;
  constexpr int kChunks = 400;
  std::vector<std::string> streamed;
  for (int i = 0; i < kStreams; ++i)
    streamed.push_back(f.create("/stream", ActivityStatus::Running).id);

  std::vector<std::thread> threads;
  for (int t = 0; t < kStreams; ++t) {
    threads.emplace_back([&, t] {
      const auto& id = streamed[t];
      for (int n = 0; n < kChunks; ++n) {
        f.hub->push_output(id, 0, std::to_string(n) + "\n", "");
        if (n % 25 == 0)
          f.store.update_activity(id, [n](Activity& a) { a.message = std::to_string(n); });
      }
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 900; ++n) {
        auto a = f.create("/churn" + std::to_string(t % 2),
                          n % 7 == 0 ? ActivityStatus::Running : ActivityStatus::Failed);
        f.store.update_activity(a.id, [](Activity& x) { x.title = "otro"; });
        if (n % 5 == 0) f.store.remove_activity(a.id);
      }
    });
  }
  for (auto& th : threads) th.join();
  f.hub->flush_output_events();

  EXPECT_EQ(under_lock.load(), 0);
  std::map<std::string, int> next;  // per streamed activity, the next chunk expected
  int snapshots = 0;
  for (const auto& e : f.sink->take()) {
    if (auto* o = std::get_if<EngineEvent::Output>(&e.value)) {
      // Chunks of one run may be merged: walk the numbers they carry.
      std::size_t pos = 0;
      while (pos < o->text.size()) {
        auto end = o->text.find('\n', pos);
        EXPECT_EQ(std::stoi(o->text.substr(pos, end - pos)), next[o->id]) << o->id;
        ++next[o->id];
        pos = end + 1;
      }
    } else if (auto* s = std::get_if<EngineEvent::Snapshot>(&e.value)) {
      if (!s->activity.message) continue;
      ++snapshots;
      EXPECT_GT(next[s->activity.id], std::stoi(*s->activity.message)) << s->activity.id;
    }
  }
  EXPECT_EQ(snapshots, kStreams * (kChunks / 25));
  for (const auto& id : streamed) EXPECT_EQ(next[id], kChunks);
  // Every creation pruned after its insert, so the last prune saw them all: each folder is
  // within its limit or holds nothing but active activities.
  for (std::string folder : {"/churn0", "/churn1"}) {
    std::size_t active = 0, done = 0;
    for (const auto& a : f.store.list_activities())
      if (a.folder == folder) ++(is_active(a.status) ? active : done);
    EXPECT_TRUE(active + done <= kFolderLimit || done == 0)
        << folder << " " << active << "+" << done;
  }
}

}  // namespace
}  // namespace tevask::activities
