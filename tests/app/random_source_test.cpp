// An operation that needs a random id fails with a sentence, and changes nothing, when the
// system's random source fails.
#include <gtest/gtest.h>

#include "app/workspaces.hpp"
#include "base/ids.hpp"
#include "commands/local_commands.hpp"

namespace tevask {
namespace {

constexpr std::string_view kNoRandom =
    "El sistema no dio números aleatorios para crear un identificador.";

// Swaps in a random source that returns false and keeps the one it replaced; the destructor puts
// that back, even when an ASSERT leaves the test early, so later tests are not affected. A copy's
// destructor would restore the old source too soon, so copying is deleted.
class FailingRandom {
 public:
  FailingRandom() : previous_(set_random_source([](std::span<std::uint8_t>) { return false; })) {}
  ~FailingRandom() { set_random_source(previous_); }
  FailingRandom(const FailingRandom&) = delete;
  FailingRandom& operator=(const FailingRandom&) = delete;

 private:
  RandomSource previous_;
};

TEST(RandomSourceFailure, CommandsFailWithTheSentenceAndChangeNothing) {
  test::LocalCommands local;
  auto& state = *local.state;
  auto folder = local.dir.path() / "home";
  // Declared after the fixture, so LocalCommands is built with the working source and the failing
  // one is gone before the fixture is torn down.
  FailingRandom failing;

  auto workspace = app::add_workspace(state, folder.string(), std::string("Web"));
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error(), kNoRandom);
  // Folders and their metadata are separate fields, so an entry left in either would be a
  // half-made workspace.
  EXPECT_TRUE(state.settings->snapshot().folders.empty());
  EXPECT_TRUE(state.settings->snapshot().folder_meta.empty());

  auto activity =
      state.activities->create_activity("/p", activities::Origin::quick(), std::nullopt,
                                        std::nullopt, activities::ActivityStatus::Running, "t");
  ASSERT_FALSE(activity);
  EXPECT_EQ(activity.error(), kNoRandom);
  EXPECT_TRUE(state.activities->list_activities().empty());

  auto session = local.call("open_session", {{"folder", folder.string()}, {"cwd", nullptr}});
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), kNoRandom);
  EXPECT_TRUE(state.sessions->list_sessions().empty());
}

}  // namespace
}  // namespace tevask
