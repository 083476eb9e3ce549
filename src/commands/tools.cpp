/*
 * Runs the tools panel's queries: scans, reports, HTTP requests, processes, files, dependencies
 * and commit history. Typed records are written straight to JSON text by as_text, while small or
 * ready-made answers are returned as Json. The handlers keep no state; scan_progress asks about a
 * scan by its id and tool_shells reads the open terminals. The pool chosen at registration keeps
 * long waits away from the event loop.
 */
#include "commands/tools.hpp"

#include <map>

#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "inspector/inspection.hpp"
#include "reports/http_tool.hpp"
#include "reports/query.hpp"
#include "tools/dependencies.hpp"
#include "tools/folder_listing.hpp"
#include "tools/history.hpp"
#include "tools/processes.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

// Serialises a record directly into a string without building a Json tree first. A new record type
// needs a json::put that accepts it.
template <class R>
Result<host::JsonText> as_text(Result<R> record) {
  if (!record) return fail(std::move(record.error()));
  std::string out;
  // The writer fills `out` through a reference, so `out` must be declared first and moved away
  // only after put.
  json::TextWriter w(out);
  json::put(w, *record);
  return host::JsonText{std::move(out)};
}

// One call both polls and cancels, depending on `cancel`. When there is no progress for the id the
// answer is null, not an error; otherwise it is a pair, so 120 items of 4096 bytes in total give
// [120,4096].
Result<Json> scan_progress(CommandContext&, std::string id, bool cancel) {
  auto progress = tools::scan_progress(id, cancel);
  if (!progress) return Json(nullptr);
  return Json::array({progress->items, progress->bytes});
}

// Which open terminal each shell process belongs to, so the tools panel can mark them. Of two
// terminals reporting one process id, the one met last is kept.
Result<Json> tool_shells(CommandContext& ctx) {
  std::map<std::uint32_t, std::string> by_pid;
  ctx.state->terminals->for_each([&](const std::string& id, const term::Terminal& terminal) {
    // A terminal without a process id has nothing to match and is left out.
    if (terminal.pid) by_pid.insert_or_assign(*terminal.pid, id);
  });
  Json out = Json::object();
  // JSON keys are strings, so the number is written in decimal: process 4120 in terminal "t1"
  // gives {"4120":"t1"}.
  for (const auto& [pid, id] : by_pid) out[std::to_string(pid)] = id;
  return out;
}

// An absent input is passed as an empty string, so the report cannot tell the two apart.
Result<Json> tool_query(CommandContext&, std::string folder, std::string kind,
                        std::optional<std::string> input) {
  return reports::run_report_query(folder, kind, input.value_or(""));
}

Result<host::JsonText> tool_inspect(CommandContext&, std::string folder,
                                    inspector::InspectionKind kind,
                                    std::optional<std::string> other,
                                    std::optional<std::string> scan_id) {
  return as_text(inspector::run_inspection(folder, kind, other, scan_id));
}

Result<host::JsonText> tool_http(CommandContext&, std::string method, std::string url,
                                 std::string headers, std::string body) {
  return as_text(reports::http_request(method, url, headers, body));
}

Result<host::JsonText> tool_processes(CommandContext&) {
  // The Result type is spelled out because as_text deduces R from its argument and could not do so
  // from a bare vector.
  return as_text(Result<std::vector<tools::Process>>(tools::list_processes()));
}

Result<host::JsonText> tool_files(CommandContext&, std::string path) {
  return as_text(tools::list_folder(path));
}

Result<host::JsonText> tool_dependencies(CommandContext&, std::string folder) {
  return as_text(tools::list_dependencies(folder));
}

Result<host::JsonText> tool_history(CommandContext&, std::string folder,
                                    std::optional<std::uint64_t> limit) {
  return as_text(tools::commit_history(folder, limit));
}

}  // namespace

void register_tools(Dispatcher& d) {
  // Inline calls run on the event loop, so these two must stay brief. They also do not queue
  // behind the waiting commands below.
  d.add("scan_progress", Pool::Inline, {"id", "cancel"}, scan_progress);
  d.add("tool_shells", Pool::Inline, {}, tool_shells);
  // These wait on a program (git, docker, a system report) or on a server up to their limits.
  d.add("tool_query", Pool::Waiting, {"folder", "kind", "input"}, tool_query);
  d.add("tool_inspect", Pool::Waiting, {"folder", "kind", "other", "scanId"}, tool_inspect);
  d.add("tool_http", Pool::Waiting, {"method", "url", "headers", "body"}, tool_http);
  d.add("tool_history", Pool::Waiting, {"folder", "limit"}, tool_history);
  d.add("tool_processes", Pool::Blocking, {}, tool_processes);
  d.add("tool_files", Pool::Blocking, {"path"}, tool_files);
  d.add("tool_dependencies", Pool::Blocking, {"folder"}, tool_dependencies);
}

}  // namespace tevask::commands
