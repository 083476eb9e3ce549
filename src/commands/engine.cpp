#include "commands/engine.hpp"

#include "app/state.hpp"
#include "base/text.hpp"

namespace tevask::commands {
namespace {

using activities::Activity;
using activities::ActivityStatus;

constexpr std::size_t kMaxChangeBytes = 8000;
constexpr std::size_t kMaxChanges = 12;

// Pauses or resumes a running agent task and adds the user's correction; the task's next step
// notices both.
Result<Json> control_agent(CommandContext& c, std::string id, bool paused, std::string change) {
  auto done = c.state->activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    bool running = a.status == ActivityStatus::Interpreting || a.status == ActivityStatus::Running;
    if (!a.origin.is_ai() || a.explain || !running) return fail("La tarea ya no está en marcha.");
    auto trimmed = text::trim(change);
    if (!trimmed.empty()) {
      if (change.size() > kMaxChangeBytes || a.agent.changes.size() >= kMaxChanges)
        return fail("Demasiadas correcciones en esta tarea.");
      a.agent.changes.emplace_back(trimmed);
      ++a.agent.revision;
      a.auto_run = false;
    }
    a.agent.paused = paused;
    return {};
  });
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

}  // namespace

void register_engine(Dispatcher& d) {
  d.add("control_agent", Dispatcher::Pool::Inline, {"id", "paused", "change"}, control_agent);
}

}  // namespace tevask::commands
