#include "commands/app.hpp"

#include <fmt/format.h>

#include "app/snapshot.hpp"
#include "app/state.hpp"
#include "app/workspaces.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

}  // namespace

#ifdef TEVASK_TEST_HOOKS
namespace {

// A bound, so a call always ends: enough for any order check, far from the queue's limits.
constexpr std::uint32_t kEchoCountCap = 10'000;

// Test builds only: proves that answers, events and channel messages reach the page in the
// order they were sent.
Result<Json> test_bridge_echo(CommandContext& ctx, Json value, std::optional<host::Channel> channel,
                              std::optional<std::uint32_t> count) {
  if (count.value_or(0) > kEchoCountCap)
    return fail(fmt::format("«count» no puede pasar de {}.", kEchoCountCap));
  for (std::uint32_t i = 0; i < count.value_or(0); ++i) {
    ctx.host.emit("tevask://test", Json{{"seq", i}});
    if (channel) channel->send(Json{{"kind", "data"}, {"seq", i}});
  }
  return value;
}

}  // namespace
#endif

void register_app(Dispatcher& d) {
  d.add("get_app_state", Pool::Task, {}, [](CommandContext& c) -> Result<host::JsonText> {
    c.state->flush_load_notices();
    return app::app_state_snapshot(*c.state);
  });
  d.add("folder_activities", Pool::Task, {"folder"},
        [](CommandContext& c, std::string folder) -> Result<host::JsonText> {
          return app::folder_activities(*c.state->activities, folder);
        });
  d.add("get_activity", Pool::Task, {"id"},
        [](CommandContext& c, std::string id) -> Result<host::JsonText> {
          auto record = app::activity_record(*c.state->activities, id);
          if (!record) return fail("Ese bloque ya no existe.");
          return std::move(*record);
        });
  d.add("complete_onboarding", Pool::Task, {"provider"},
        [](CommandContext& c, std::optional<ai::Provider> p) -> Result<Json> {
          app::complete_onboarding(*c.state, p);
          return Json(nullptr);
        });
#ifdef TEVASK_TEST_HOOKS
  d.add("test_bridge_echo", Pool::Task, {"value", "channel", "count"}, test_bridge_echo);
  // Ends the page's process as a crash would, for the window's tests.
  d.add("test_end_page_process", Pool::Task, {}, [](CommandContext& c) -> Result<Json> {
    c.host.end_page_process_for_test();
    return Json(nullptr);
  });
#endif
}

}  // namespace tevask::commands
