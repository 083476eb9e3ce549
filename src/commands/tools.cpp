#include "commands/tools.hpp"

#include <map>

#include "app/state.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

Result<Json> scan_progress(CommandContext&, std::string id, bool cancel) {
  auto progress = tools::scan_progress(id, cancel);
  if (!progress) return Json(nullptr);
  return Json::array({progress->items, progress->bytes});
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

}  // namespace

void register_tools(Dispatcher& d) {
  d.add("scan_progress", Pool::Inline, {"id", "cancel"}, scan_progress);
  d.add("tool_shells", Pool::Inline, {}, tool_shells);
}

}  // namespace tevask::commands
