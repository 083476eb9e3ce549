/*
 * Connects the page's agent commands to the engine. Each handler passes its decoded arguments and
 * the shared AppState to one engine function, then converts the outcome into the answer the
 * dispatcher expects. The handlers keep nothing between calls; what they change lives in the
 * state. What differs between the commands is mainly where they run, which the registration at the
 * end decides.
 */
#include "commands/engine.hpp"

#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "engine/agent/approvals.hpp"
#include "engine/agent/explain.hpp"
#include "engine/agent/generation.hpp"
#include "secrets/key_store.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

// Gives the engine's value-less results a JSON form: null on success, the unchanged error
// otherwise.
Result<Json> done(Result<void> r) {
  if (!r) return fail(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> control_agent(CommandContext& c, std::string id, bool paused, std::string change) {
  return done(engine::control_agent(*c.state, id, paused, change));
}

Result<Json> approve_agent(CommandContext& c, std::string id, bool allow,
                           activities::Proposal proposal) {
  return done(engine::approve_agent(*c.state, id, allow, proposal));
}

Result<Json> answer_read(CommandContext& c, std::string id, bool allow,
                         std::optional<bool> always) {
  // A missing or null "always" counts as false, so the page has to send true explicitly for a
  // lasting answer.
  return done(engine::answer_read(*c.state, id, allow, always.value_or(false)));
}

Result<Json> explain_failure(CommandContext& c, std::string id, std::uint64_t run,
                             ai::Provider provider, std::string model) {
  auto created = engine::explain_failure(*c.state, id, run, provider, model);
  if (!created) return fail(std::move(created.error()));
  return activities::activity_response(std::move(*created));
}

Result<host::JsonText> generate_command(CommandContext& c, ai::Provider provider, std::string model,
                                        std::string description,
                                        std::optional<std::string> folder) {
  host::JsonText text;
  json::TextWriter w(text.text);
  // There is no error branch: whatever generate_command returns is written into the answer, so the
  // page must read the outcome from that JSON. The writer fills text.text directly, which is why
  // text is declared first.
  engine::write(w, engine::generate_command(*c.state, provider, model, description, folder));
  return text;
}

Result<Json> probe_agent(CommandContext& c, ai::Provider provider, std::string model,
                         std::optional<std::string> key) {
  // The engine gets a view into key, so the wipe has to wait until the probe returns. It comes
  // before the result is examined and so covers success and error results alike.
  auto r = engine::probe_agent(*c.state, provider, model,
                               key ? std::optional<std::string_view>(*key) : std::nullopt);
  if (key) secrets::wipe(*key);
  return done(std::move(r));
}

}  // namespace

// Keys are matched to handler parameters by position, so reordering either side alone binds values
// to the wrong arguments. One key too many does not compile; one too few leaves an empty key name,
// which shows up only when the command is called.
void register_engine(Dispatcher& d) {
  // Inline: a pause or a correction takes effect in the order the user gave them.
  d.add("control_agent", Pool::Inline, {"id", "paused", "change"}, control_agent);
  // The tool, the folder read and the model calls wait on their peers for their whole length:
  // threads of their own keep them from holding a slot another command needs.
  d.add("approve_agent", Pool::Waiting, {"id", "allow", "proposal"}, approve_agent);
  d.add("answer_read", Pool::Waiting, {"id", "allow", "always"}, answer_read);
  d.add("explain_failure", Pool::Task, {"id", "run", "provider", "model"}, explain_failure);
  d.add("generate_command", Pool::Waiting, {"provider", "model", "description", "folder"},
        generate_command);
  d.add("probe_agent", Pool::Waiting, {"provider", "model", "key"}, probe_agent);
}

}  // namespace tevask::commands
