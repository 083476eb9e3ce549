#include "commands/core.hpp"

#include <map>

#include "app/state.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::commands {
namespace {

Result<Json> scan_progress(CommandContext&, std::string id, bool cancel) {
  auto& registry = tools::scan_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.entries.find(id);
  if (it == registry.entries.end()) return Json(nullptr);
  if (cancel) it->second->cancel = true;
  auto items = it->second->items.load();
  auto bytes = it->second->bytes.load();
  return Json::array({items, bytes});
}

// Which open terminal each shell process belongs to, so the tools panel can mark them.
Result<Json> tool_shells(CommandContext& ctx) {
  std::map<std::uint32_t, std::string> by_pid;
  ctx.state->terminals->for_each([&](const std::string& id, const term::Terminal& terminal) {
    if (terminal.pid) by_pid.emplace(*terminal.pid, id);
  });
  Json out = Json::object();
  for (const auto& [pid, id] : by_pid) out[std::to_string(pid)] = id;
  return out;
}

#ifdef TEVASK_TEST_HOOKS
// Test builds only: proves that answers, events and channel messages reach the page in the
// order they were sent.
Result<Json> test_bridge_echo(CommandContext& ctx, Json value, std::optional<host::Channel> channel,
                              std::optional<std::uint32_t> count) {
  for (std::uint32_t i = 0; i < count.value_or(0); ++i) {
    ctx.host.emit("tevask://test", Json{{"seq", i}});
    if (channel) channel->send(Json{{"kind", "data"}, {"seq", i}});
  }
  return value;
}
#endif

}  // namespace

void register_core(Dispatcher& d) {
  d.add<std::string, bool>("scan_progress", Dispatcher::Mode::Inline, {"id", "cancel"},
                           scan_progress);
  d.add<>("tool_shells", Dispatcher::Mode::Inline, {}, tool_shells);
#ifdef TEVASK_TEST_HOOKS
  d.add<Json, std::optional<host::Channel>, std::optional<std::uint32_t>>(
      "test_bridge_echo", Dispatcher::Mode::Task, {"value", "channel", "count"}, test_bridge_echo);
#endif
}

}  // namespace tevask::commands
