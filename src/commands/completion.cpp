#include "commands/completion.hpp"

#include <filesystem>
#include <system_error>

#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "complete/engine.hpp"
#include "host/file_probe.hpp"
#include "platform/shells.hpp"
#include "sessions/folders.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

bool existing_folder(const std::string& path) {
  return path.starts_with('/') && host::is_directory(path);
}

// Never fails: a session that no longer resolves gets the empty answer.
Result<host::JsonText> complete(CommandContext& ctx, std::string folder,
                                std::optional<std::string> cwd, std::string text) {
  complete::CompletionResult result;
  auto settings = ctx.state->settings->snapshot();
  if (auto resolved = sessions::resolve_folder(settings, folder)) {
    complete::CompletionContext context;
    context.session_folder = resolved->dir;
    context.working_folder = cwd && existing_folder(*cwd) ? *cwd : resolved->dir;
    context.recent_dirs = std::move(settings.recent_dirs);
    auto shell = text::to_lower(platform::shell_display_name());
    context.powershell = shell.find("powershell") != shell.npos || shell.find("pwsh") != shell.npos;
    result = complete::complete_text(context, text);
  }
  host::JsonText out;
  json::TextWriter w(out.text);
  complete::write(w, result);
  return out;
}

}  // namespace

void register_completion(Dispatcher& d) {
  // On a thread of its own: the git of a stuck folder must hold no slot of the pools that the
  // snapshot, the folder listings and the key store need.
  d.add("complete", Pool::Waiting, {"folder", "cwd", "text"}, complete);
}

}  // namespace tevask::commands
