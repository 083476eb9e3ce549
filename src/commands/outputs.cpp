#include "commands/outputs.hpp"

#include "app/state.hpp"
#include "base/file_uri.hpp"
#include "outputs/run_logs.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

Result<Json> search_outputs(CommandContext& ctx, std::string query) {
  Json out = Json::array();
  for (const auto& m : outputs::search_outputs(ctx.state->outputs, *ctx.state->activities, query))
    out.push_back(outputs::to_json(m));
  return out;
}

Result<Json> open_output(CommandContext& ctx, std::string id, std::uint64_t run) {
  auto& state = *ctx.state;
  auto activity = state.activities->get_activity(id);
  if (!activity) return fail("Ese bloque ya no existe.");
  if (run >= activity->runs.size() || !activity->runs[run].log)
    return fail("Ese comando no tiene la salida guardada.");
  auto path = state.outputs.output_log_path(*activity->runs[run].log);
  if (!path) return fail("La salida completa ya no está guardada (se borran las más antiguas).");
  auto opened = ctx.host.open_uri(file_uri(path->string()));
  if (!opened) return fail("No se pudo abrir la salida: " + opened.error());
  return Json(nullptr);
}

}  // namespace

void register_outputs(Dispatcher& d) {
  // Both read the logs' folder.
  d.add("search_outputs", Pool::Blocking, {"query"}, search_outputs);
  d.add("open_output", Pool::Blocking, {"id", "run"}, open_output);
}

}  // namespace tevask::commands
