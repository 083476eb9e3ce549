/*
 * Searches saved command outputs, opens a run's log on the desktop and returns the output kept
 * with a block. A run is addressed by its block's id and its zero-based position in that block's
 * list of runs. The activities say which run is meant, and the output store turns its log
 * reference into a path. A block, run or log that is gone gets its own message.
 */
#include "commands/outputs.hpp"

#include "app/state.hpp"
#include "base/file_uri.hpp"
#include "outputs/run_logs.hpp"
#include "outputs/search.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

Result<Json> search_outputs(CommandContext& ctx, std::string query,
                            std::optional<std::string> folder) {
  // Starting from an explicit array makes a search without matches answer [] rather than null.
  Json out = Json::array();
  for (const auto& m :
       outputs::search_outputs(ctx.state->outputs, *ctx.state->activities, query, folder))
    out.push_back(outputs::to_json(m));
  return out;
}

Result<Json> open_output(CommandContext& ctx, std::string id, std::uint64_t run) {
  auto& state = *ctx.state;
  auto activity = state.activities->get_activity(id);
  if (!activity) return fail("Ese bloque ya no existe.");
  // The range test must come first, as it guards the indexing: with three runs, 0 to 2 pass and 3
  // is refused.
  if (run >= activity->runs.size() || !activity->runs[run].log)
    return fail("Ese comando no tiene la salida guardada.");
  // A log reference in the run does not prove the log is still kept, so the missing path is
  // handled separately.
  auto path = state.outputs.output_log_path(*activity->runs[run].log);
  if (!path) return fail("La salida completa ya no está guardada (se borran las más antiguas).");
  auto opened = ctx.host.open_uri(file_uri(path->string()));
  if (!opened) return fail("No se pudo abrir la salida. " + opened.error());
  return Json(nullptr);
}

// The run's whole kept output, which the snapshot carries only as a tail.
Result<Json> run_output(CommandContext& ctx, std::string id, std::uint64_t run) {
  struct Kept {
    std::string output;
    bool truncated = false;
  };
  // Two levels of optional come back: the outer one is empty when the block is gone, the inner one
  // when the run index is out of range. The callback copies out just the text and its flag, so the
  // JSON is built without touching the activity again.
  auto kept = ctx.state->activities->with_activity(id, [run](activities::Activity& a) {
    if (run >= a.runs.size()) return std::optional<Kept>();
    return std::optional<Kept>(Kept{a.runs[run].output.str(), a.runs[run].truncated});
  });
  if (!kept) return fail("Ese bloque ya no existe.");
  if (!*kept) return fail("Ese comando ya no está en el bloque.");
  return Json{{"output", std::move((*kept)->output)}, {"truncated", (*kept)->truncated}};
}

}  // namespace

void register_outputs(Dispatcher& d) {
  // Both read the logs' folder.
  d.add("search_outputs", Pool::Blocking, {"query", "folder"}, search_outputs);
  d.add("open_output", Pool::Blocking, {"id", "run"}, open_output);
  // This uses the output held in the activity and opens no log file, so it does not need the
  // blocking pool.
  d.add("run_output", Pool::Task, {"id", "run"}, run_output);
}

}  // namespace tevask::commands
