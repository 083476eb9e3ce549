/*
 * Polls scan_progress through a real dispatcher against a scan entry placed by hand in the
 * registry, so no scan has to run. The test changes the counters through its own pointer to the
 * entry, and a poll reads them back as [items, bytes], or null once the entry is gone. The
 * registry's mutex is held while its entries are touched and released before the next poll.
 */
#include "commands/tools.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>

#include "support/recording_host.hpp"
#include "tools/scan_registry.hpp"

namespace tevask {
namespace {

// A running scan, as the tools panel registers it, and the page polling it.
class ScanProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_tools(dispatcher);
    dispatcher.set_state(nullptr);
    std::lock_guard lock(registry.mutex);
    registry.entries.insert_or_assign("scan-1", scan);
  }
  // The registry is not owned by the fixture, so the entry must be taken out; erasing it twice
  // does no harm.
  void TearDown() override {
    std::lock_guard lock(registry.mutex);
    registry.entries.erase("scan-1");
  }

  // The responder refers to the local promise, so the function must not return before the answer
  // arrives; get() waits for it.
  Result<Json> poll(const std::string& id, bool cancel) {
    std::promise<Result<Json>> answer;
    auto future = answer.get_future();
    host::Call call{"scan_progress", Json{{"id", id}, {"cancel", cancel}},
                    host::Responder([&](Result<Json> r) { answer.set_value(std::move(r)); })};
    EXPECT_TRUE(dispatcher.dispatch(std::move(call)));
    return future.get();
  }

  test::RecordingHost host;
  Dispatcher dispatcher{host};
  tools::ScanRegistry& registry = tools::scan_registry();
  // Shared with the registry, so cancel can still be read after the entry is erased.
  std::shared_ptr<tools::ScanEntry> scan = std::make_shared<tools::ScanEntry>();
};

TEST_F(ScanProgress, ARunningScanAnswersItsCountersAndTakesACancel) {
  // Just started: nothing counted yet.
  EXPECT_EQ(poll("scan-1", false), Json::array({0, 0}));

  scan->items = 12;
  scan->bytes = 3456;
  auto counted = poll("scan-1", false);
  ASSERT_TRUE(counted);
  EXPECT_EQ(json::dump(*counted), "[12,3456]");
  EXPECT_FALSE(scan->cancel) << "a poll without cancel leaves the scan alone";

  EXPECT_EQ(poll("scan-1", true), Json::array({12, 3456}));
  EXPECT_TRUE(scan->cancel);

  // The scan obeys, ends and removes its entry: the next poll finds nothing.
  {
    std::lock_guard lock(registry.mutex);
    registry.entries.erase("scan-1");
  }
  EXPECT_EQ(poll("scan-1", true), Json(nullptr));
}

TEST_F(ScanProgress, AnUnknownIdAnswersNullAndAddsNothing) {
  EXPECT_EQ(poll("never", true), Json(nullptr));
  std::lock_guard lock(registry.mutex);
  EXPECT_FALSE(registry.entries.contains("never"));
  EXPECT_FALSE(scan->cancel);
}

}  // namespace
}  // namespace tevask
