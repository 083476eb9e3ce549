/*
 * Checks or tidies a settings change, applies it to the shared settings under their lock, saves
 * them, and answers from the copy that the update returned. Changes that cannot be refused at that
 * point go through change_settings. save_command and set_folder_meta call update themselves,
 * because their store step can still fail inside the lock and a refused change must not lead to a
 * save. Checks that do not need the settings run before the lock is taken.
 */
#include "commands/settings.hpp"

#include <algorithm>

#include "activities/store.hpp"
#include "agent/remote/url.hpp"
#include "app/state.hpp"
#include "base/ids.hpp"
#include "platform/shells.hpp"
#include "policy/command_text.hpp"
#include "settings/edits.hpp"
#include "settings/records.hpp"

namespace tevask::commands {
namespace {

using settings::Settings;
using Pool = Dispatcher::Pool;

// Every settings change: applied under the lock, saved, answered from the changed copy. A failed
// save leaves the change in memory for the next one.
template <class F>
Settings change_settings(CommandContext& ctx, F&& change) {
  // `change` runs inside update, so it must not take the settings lock again. The returned copy is
  // this call's own: a change by another command before the save does not alter the reply.
  auto copy = ctx.state->settings->update(std::forward<F>(change));
  ctx.state->settings->save();
  return copy;
}

// The look is cleaned before the lock, and the cleaned form is both stored and answered, so the
// page can show what was really kept.
Result<Json> set_session_look(CommandContext& ctx, settings::SessionLook look) {
  auto cleaned = settings::clean_session_look(look);
  auto copy = change_settings(ctx, [&](Settings& s) { s.session_look = cleaned; });
  return settings::to_json(copy.session_look);
}

// Stores the value as it came and answers null, since the page already knows it. The four setters
// below work the same way.
Result<Json> set_ai_read_access(CommandContext& ctx, settings::AiReadAccess access) {
  change_settings(ctx, [&](Settings& s) { s.ai_read_access = access; });
  return Json(nullptr);
}

Result<Json> set_ai_autonomy(CommandContext& ctx, settings::AiAutonomy autonomy) {
  change_settings(ctx, [&](Settings& s) { s.ai_autonomy = autonomy; });
  return Json(nullptr);
}

Result<Json> set_share_project_context(CommandContext& ctx, bool share) {
  change_settings(ctx, [&](Settings& s) { s.share_project_context = share; });
  return Json(nullptr);
}

Result<Json> set_share_command_names(CommandContext& ctx, bool share) {
  change_settings(ctx, [&](Settings& s) { s.share_command_names = share; });
  return Json(nullptr);
}

Result<Json> set_restore_terminals(CommandContext& ctx, bool restore) {
  change_settings(ctx, [&](Settings& s) { s.restore_terminals = restore; });
  return Json(nullptr);
}

// Checks the pick, hands it to the platform layer, then stores it. An id that is not among the
// available shells fails before either place has changed.
Result<Json> set_shell(CommandContext& ctx, std::optional<std::string> shell) {
  // An empty string means no pick, the same as an absent value: "" becomes nullopt, skips the
  // check below and clears the stored choice.
  if (shell && shell->empty()) shell.reset();
  if (shell) {
    auto shells = platform::available_shells();
    if (std::ranges::find(shells, *shell, &platform::ShellOption::id) == shells.end())
      return fail("Esa shell no está instalada.");
  }
  // The pick's own lock is released before the settings lock is taken.
  platform::set_shell_choice(shell);
  change_settings(ctx, [&](Settings& s) { s.shell = shell; });
  // Read after set_shell_choice, so the name is asked for with the new pick in place.
  return Json(platform::shell_display_name());
}

Result<Json> set_favorite(CommandContext& ctx, std::string dir, bool on) {
  // The disk is read under the lock so the test and the change are one step.
  auto copy = change_settings(ctx, [&](Settings& s) { settings::change_favorite(s, dir, on); });
  // Answers the complete list after the change, not just the folder in question, so the page can
  // replace its own.
  return Json(copy.favorites);
}

Result<Json> set_autostart(CommandContext& ctx, std::string folder, std::string command, bool on) {
  auto copy = change_settings(
      ctx, [&](Settings& s) { settings::change_autostart(s, folder, command, on); });
  return settings::to_json(copy.autostart);
}

Result<Json> untrust_script(CommandContext& ctx, std::string folder, std::string name) {
  auto copy = change_settings(ctx, [&](Settings& s) { settings::untrust_script(s, folder, name); });
  return settings::to_json(copy.trusted_scripts);
}

// Works in the order check, id, store, save. A failure at one step returns before the next, so a
// refused command is never written to disk.
Result<Json> save_command(CommandContext& ctx, settings::SavedCommandInput input) {
  // The policy's verdict on the command text is worked out first and handed in, so
  // check_saved_command can weigh it with the other fields.
  auto checked = settings::check_saved_command(input, policy::validate_command_text(input.command));
  if (!checked) return fail(std::move(checked.error()));
  auto id = uuid_v4();
  if (!id) return fail(std::move(id.error()));
  Result<void> stored;
  // The time is read once before the lock, so waiting for the lock does not shift it.
  auto now = activities::now_ms();
  // update returns the settings copy, so the outcome of the store leaves the lambda through
  // `stored`.
  auto copy = ctx.state->settings->update([&](Settings& s) {
    // Moves from `checked` and `id`, so this lambda is good for a single run.
    stored = settings::store_saved_command(s, std::move(*checked), std::move(*id), now);
  });
  if (!stored) return fail(std::move(stored.error()));
  ctx.state->settings->save();
  return settings::to_json(copy.commands);
}

Result<Json> move_command(CommandContext& ctx, std::string id, std::int32_t delta) {
  auto copy =
      change_settings(ctx, [&](Settings& s) { settings::move_saved_command(s, id, delta); });
  return settings::to_json(copy.commands);
}

Result<Json> delete_command(CommandContext& ctx, std::string id) {
  auto copy = change_settings(ctx, [&](Settings& s) { settings::delete_saved_command(s, id); });
  return settings::to_json(copy.commands);
}

Result<Json> agent_options(CommandContext& ctx, settings::Options options) {
  // Both ends of each range are allowed: 50 commands pass, 51 or 0 fail. One bad limit refuses the
  // whole set, and nothing is stored.
  if (options.commands < 1 || options.commands > 50 || options.reads < 1 || options.reads > 60 ||
      options.questions < 1 || options.questions > 12)
    return fail("Revisa los límites del agente.");
  // Only the verdict matters: the addresses are stored exactly as typed.
  for (const std::string* url : {&options.search_url, &options.mcp_url}) {
    // An empty address skips the check, so either field can be left blank.
    if (url->empty()) continue;
    if (auto checked = agent::remote::validate_remote_url(*url); !checked)
      return fail(std::move(checked.error()));
  }
  // Replaces the agent's options as a whole; a field the page left at its default overwrites the
  // earlier value too.
  change_settings(ctx, [&](Settings& s) { s.agent = options; });
  return Json(nullptr);
}

// Same steps as save_command without the id: cleaning may refuse the input before the lock,
// storing may refuse it inside, and only an accepted change reaches the save.
Result<Json> set_folder_meta(CommandContext& ctx, std::string folder, settings::FolderMeta meta) {
  auto cleaned = settings::clean_folder_meta(meta);
  if (!cleaned) return fail(std::move(cleaned.error()));
  Result<void> stored;
  auto copy = ctx.state->settings->update([&](settings::Settings& s) {
    stored = settings::store_folder_meta(s, folder, std::move(*cleaned));
  });
  if (!stored) return fail(std::move(stored.error()));
  ctx.state->settings->save();
  return settings::to_json(copy.folder_meta);
}

}  // namespace

void register_settings(Dispatcher& d) {
  d.add("set_session_look", Pool::Task, {"look"}, set_session_look);
  d.add("set_ai_read_access", Pool::Task, {"access"}, set_ai_read_access);
  d.add("set_ai_autonomy", Pool::Task, {"autonomy"}, set_ai_autonomy);
  d.add("set_share_project_context", Pool::Task, {"share"}, set_share_project_context);
  d.add("set_share_command_names", Pool::Task, {"share"}, set_share_command_names);
  d.add("set_restore_terminals", Pool::Task, {"restore"}, set_restore_terminals);
  d.add("set_shell", Pool::Task, {"shell"}, set_shell);
  d.add("set_favorite", Pool::Task, {"dir", "on"}, set_favorite);
  d.add("set_autostart", Pool::Task, {"folder", "command", "on"}, set_autostart);
  d.add("untrust_script", Pool::Task, {"folder", "name"}, untrust_script);
  // The argument is called "command" on the page's side and arrives as the whole
  // SavedCommandInput, not just its text.
  d.add("save_command", Pool::Task, {"command"}, save_command);
  d.add("move_command", Pool::Task, {"id", "delta"}, move_command);
  d.add("delete_command", Pool::Task, {"id"}, delete_command);
  // Inline: the page's call returns once the file is written.
  d.add("agent_options", Pool::Inline, {"options"}, agent_options);
  d.add("set_folder_meta", Pool::Task, {"folder", "meta"}, set_folder_meta);
}

}  // namespace tevask::commands
