#include "commands/sessions.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "activities/events.hpp"
#include "app/state.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "outputs/run_logs.hpp"
#include "platform/folders.hpp"
#include "sessions/engine.hpp"
#include "sessions/folders.hpp"
#include "sessions/interactive.hpp"
#include "sessions/open.hpp"
#include "sessions/saved.hpp"
#include "term/text.hpp"

namespace tevask::commands {
namespace {

using Mode = Dispatcher::Mode;
using sessions::Session;

constexpr std::string_view kNotOpen = "Esa terminal ya no está abierta.";
constexpr std::size_t kNameChars = 40;

// A page view's stream: what the reader delivers while the replay is still on its way waits,
// so the view gets the replay first and every later piece once, in order.
class ViewStream {
 public:
  explicit ViewStream(host::Channel channel) : channel_(channel) {}

  void deliver(const term::ChannelEvent& event) {
    Json message = term::to_json(event);
    {
      std::lock_guard lock(mutex_);
      if (!live_) {
        waiting_.push_back(std::move(message));
        return;
      }
    }
    channel_.send(std::move(message));
  }

  // Sends the replay, then what arrived meanwhile, then lets deliveries through.
  void start(std::string replay) {
    if (!replay.empty()) channel_.send(term::to_json(term::ChannelData{std::move(replay)}));
    while (true) {
      std::vector<Json> batch;
      {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
          live_ = true;
          return;
        }
        batch.swap(waiting_);
      }
      for (auto& message : batch) channel_.send(std::move(message));
    }
  }

 private:
  host::Channel channel_;
  std::mutex mutex_;
  bool live_ = false;
  std::vector<Json> waiting_;
};

Json null() {
  return Json(nullptr);
}

Result<Json> term_open(CommandContext& ctx, std::string id, std::uint16_t cols, std::uint16_t rows,
                       host::Channel channel) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto terminal = state->terminals->get(id);
    if (!terminal) return fail(std::string(kNotOpen));
    auto view = std::make_shared<ViewStream>(channel);
    auto attached = (*terminal)->attach_view(
        std::make_shared<const std::function<void(const term::ChannelEvent&)>>(
            [view](const term::ChannelEvent& e) { view->deliver(e); }));
    view->start(std::move(attached.replay));
    (void)(*terminal)->resize(cols, rows);
    Json out = Json::object();
    out["shell"] = (*terminal)->shell;
    out["attachment"] = attached.attachment;
    return out;
  });
}

Result<Json> term_write(CommandContext& ctx, std::string id, std::string data) {
  auto terminal = ctx.state->terminals->get(id);
  if (!terminal) return fail(std::string(kNotOpen));
  if (auto w = (*terminal)->write(data); !w) return fail(std::move(w.error()));
  return null();
}

Result<Json> term_resize(CommandContext& ctx, std::string id, std::uint16_t cols,
                         std::uint16_t rows) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto terminal = state->terminals->get(id);
    if (!terminal) return fail(std::move(terminal.error()));
    if (auto r = (*terminal)->resize(cols, rows); !r) return fail(std::move(r.error()));
    return null();
  });
}

Result<Json> term_detach(CommandContext& ctx, std::string id, std::uint64_t attachment) {
  if (auto terminal = ctx.state->terminals->get(id)) (*terminal)->detach_view(attachment);
  return null();
}

Result<Json> cd_terminal(CommandContext& ctx, std::string id, std::string dir) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto folder = platform::check_folder(dir);
    if (!folder) return fail(std::move(folder.error()));
    std::lock_guard restore(state->restore_lock);
    auto session = state->sessions->get_session(id);
    auto terminal = state->terminals->get(id);
    if (!session || !terminal) return fail(std::string(kNotOpen));
    if (session->busy) return fail("Esa terminal está ocupada: ábrela en una terminal nueva.");
    auto line = sessions::cd_command(session->shell, *folder);
    if (auto r = (*terminal)->change_folder(*folder, line); !r) return fail(std::move(r.error()));
    return null();
  });
}

Result<Json> restore_sessions(CommandContext& ctx, std::string folder) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto saved = sessions::restore_sessions(state, folder);
    if (!saved) return fail(std::move(saved.error()));
    Json out = Json::array();
    for (const auto& s : *saved) out.push_back(sessions::to_json(s));
    return out;
  });
}

Result<Json> resume_terminal(CommandContext& ctx, std::string folder, std::string id) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto session = sessions::resume_terminal(state, folder, id);
    if (!session) return fail(std::move(session.error()));
    return sessions::to_json(*session);
  });
}

Result<Json> open_session(CommandContext& ctx, std::string folder, std::optional<std::string> cwd) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    auto resolved = sessions::resolve_folder(state->settings->snapshot(), folder);
    if (!resolved) return fail(std::move(resolved.error()));
    std::string start = resolved->dir;
    if (cwd) {
      auto checked = platform::check_folder(*cwd);
      if (!checked) return fail(std::move(checked.error()));
      start = *checked;
    }
    Result<Session> session;
    {
      std::lock_guard restore(state->restore_lock);
      session = sessions::open_session_terminal(state, resolved->key, start, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt);
    }
    if (!session) return fail(std::move(session.error()));
    return sessions::to_json(*session);
  });
}

Result<Json> use_session(CommandContext& ctx, std::string id) {
  auto& state = *ctx.state;
  if (!state.sessions->get_session(id) || !state.terminals->contains(id))
    return fail(std::string(kNotOpen));
  state.sessions->touch_session(id);
  return null();
}

Result<Json> close_session(CommandContext& ctx, std::string id) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    sessions::finish_runs_on_close(*state, id);
    state->terminals->close(id);
    return null();
  });
}

Result<Json> return_to_folder(CommandContext& ctx, std::string id) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    std::lock_guard restore(state->restore_lock);
    auto session = state->sessions->get_session(id);
    auto terminal = state->terminals->get(id);
    if (!session || !terminal) return fail(std::string(kNotOpen));
    if (session->busy) return fail("Esa terminal está ocupada.");
    auto resolved = sessions::resolve_folder(state->settings->snapshot(), session->folder);
    if (!resolved) return fail(std::move(resolved.error()));
    auto line = sessions::cd_command(session->shell, resolved->dir);
    if (auto r = (*terminal)->change_folder(resolved->dir, line); !r)
      return fail(std::move(r.error()));
    return null();
  });
}

Result<Json> rename_terminal(CommandContext& ctx, std::string id, std::string name) {
  auto trimmed = text::trim(name);
  if (text::char_count(trimmed) > kNameChars ||
      trimmed.find_first_of("\r\n") != std::string_view::npos)
    return fail("El nombre debe ser una línea de 40 caracteres como mucho.");
  std::optional<std::string> value;
  if (!trimmed.empty()) value = std::string(trimmed);
  auto session = ctx.state->sessions->update_session(id, [&](Session& s) { s.name = value; });
  if (!session) return fail(std::string(kNotOpen));
  return sessions::to_json(*session);
}

Result<Json> send_to_session(CommandContext& ctx, std::string id, std::string text, bool secret) {
  auto& state = *ctx.state;
  auto activity = state.activities->get_activity(id);
  if (!activity) return fail("Ese bloque ya no existe.");
  if (activity->runs.empty() || !activity->runs.back().running)
    return fail("Ese bloque ya no tiene nada en marcha.");
  const auto& run = activity->runs.back();
  if (run.interactive && run.interactive->kind == activities::InteractiveKind::Screen)
    return fail("Es un programa a pantalla completa: escribe en su terminal.");
  if (!activity->session) return fail("La terminal de ese bloque ya está cerrada.");
  auto busy = state.sessions->session_busy_activity(*activity->session);
  if (!busy || *busy != id) return fail("La terminal de ese bloque ya está con otra cosa.");
  if (text.find_first_of("\r\n") != std::string::npos) return fail("Envía una línea cada vez.");
  if (auto typed = term::check_typed_text(text); !typed) return fail(std::move(typed.error()));
  if (auto w =
          sessions::write_to_session_terminal(*state.terminals, *activity->session, text + "\r");
      !w)
    return fail(std::move(w.error()));
  // A secret line reaches the program only: never the activity, its events or a file.
  if (!secret && !text::trim(text).empty())
    (void)sessions::append_session_input(*state.activities, id, text);
  return null();
}

Result<Json> search_outputs(CommandContext& ctx, std::string query) {
  auto state = ctx.state;
  return runtime::blocking([&]() -> Result<Json> {
    Json out = Json::array();
    for (const auto& m : outputs::search_outputs(state->outputs, *state->activities, query))
      out.push_back(outputs::to_json(m));
    return out;
  });
}

Result<Json> open_output(CommandContext& ctx, std::string id, std::uint64_t run) {
  auto& state = *ctx.state;
  auto activity = state.activities->get_activity(id);
  if (!activity) return fail("Ese bloque ya no existe.");
  if (run >= activity->runs.size() || !activity->runs[run].log)
    return fail("Ese comando no tiene la salida guardada.");
  auto path = state.outputs.output_log_path(*activity->runs[run].log);
  if (!path) return fail("La salida completa ya no está guardada (se borran las más antiguas).");
  auto opened = runtime::blocking([&] { return ctx.host.open_uri(outputs::file_uri(*path)); });
  if (!opened) return fail("No se pudo abrir la salida: " + opened.error());
  return null();
}

Result<Json> set_interactive(CommandContext& ctx, std::string id, bool on) {
  auto& state = *ctx.state;
  auto activity = state.activities->get_activity(id);
  std::string command =
      activity && !activity->runs.empty() ? activity->runs.back().command : std::string();
  if (auto parsed = interactive::parse_program(command)) {
    const auto& name = parsed->program;
    bool recognised = interactive::builtin_interactive(command).has_value();
    (void)state.settings->update([&](settings::Settings& s) {
      std::erase(s.interactive_programs, name);
      std::erase(s.plain_programs, name);
      if (on)
        s.interactive_programs.push_back(name);
      else if (recognised)
        s.plain_programs.push_back(name);
    });
    runtime::blocking([&] { state.settings->save(); });
  }
  auto updated = state.activities->update_activity(id, [&](activities::Activity& a) {
    if (a.runs.empty() || !a.runs.back().running) return;
    auto& last = a.runs.back();
    if (!on)
      last.interactive.reset();
    else if (!last.interactive)
      last.interactive =
          activities::Interactive{activities::InteractiveKind::Shell,
                                  unicode::first_chars(interactive::first_line(last.command), 60)};
  });
  if (!updated) return fail("Ese bloque ya no existe.");
  return activities::activity_response(std::move(*updated));
}

}  // namespace

void register_sessions(Dispatcher& d) {
  d.add<std::string, std::uint16_t, std::uint16_t, host::Channel>(
      "term_open", Mode::Task, {"id", "cols", "rows", "onEvent"}, term_open);
  // Keystrokes keep their order: written from the event loop, one call after the other.
  d.add<std::string, std::string>("term_write", Mode::Inline, {"id", "data"}, term_write);
  d.add<std::string, std::uint16_t, std::uint16_t>("term_resize", Mode::Task,
                                                   {"id", "cols", "rows"}, term_resize);
  d.add<std::string, std::uint64_t>("term_detach", Mode::Inline, {"id", "attachment"}, term_detach);
  d.add<std::string, std::string>("cd_terminal", Mode::Task, {"id", "dir"}, cd_terminal);
  d.add<std::string>("restore_sessions", Mode::Task, {"folder"}, restore_sessions);
  d.add<std::string, std::string>("resume_terminal", Mode::Task, {"folder", "id"}, resume_terminal);
  d.add<std::string, std::optional<std::string>>("open_session", Mode::Task, {"folder", "cwd"},
                                                 open_session);
  d.add<std::string>("use_session", Mode::Task, {"id"}, use_session);
  d.add<std::string>("close_session", Mode::Task, {"id"}, close_session);
  d.add<std::string>("return_to_folder", Mode::Task, {"id"}, return_to_folder);
  d.add<std::string, std::string>("rename_terminal", Mode::Task, {"id", "name"}, rename_terminal);
  d.add<std::string, std::string, bool>("send_to_session", Mode::Task, {"id", "text", "secret"},
                                        send_to_session);
  d.add<std::string>("search_outputs", Mode::Task, {"query"}, search_outputs);
  d.add<std::string, std::uint64_t>("open_output", Mode::Task, {"id", "run"}, open_output);
  d.add<std::string, bool>("set_interactive", Mode::Task, {"id", "on"}, set_interactive);
}

}  // namespace tevask::commands
