#include "term/input.hpp"

#include "base/text.hpp"
#include "host/dir.hpp"
#include "host/files.hpp"
#include "term/capture.hpp"
#include "term/terminal.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace {

// The silent change of folder: the key Ctrl+F12, which the integration binds to read the cd
// file and change folder without echo.
constexpr std::string_view kSilentCdKey = "\x1b[24;5~";

Result<void> write_cd_file(const std::filesystem::path& path, std::string_view folder) {
  auto fd = host::open_for_writing(path);
  if (!fd) return fail("No se pudo enviar la ruta: " + fd.error().message());
  auto written = host::write_all(fd->get(), folder);
  if (written) written = fd->close();
  if (!written) return fail("No se pudo enviar la ruta: " + written.error());
  return {};
}

}  // namespace

std::vector<std::string> command_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    auto lf = text.find('\n');
    auto line = text::trim_end(text.substr(0, lf));
    if (!line.empty()) lines.emplace_back(line);
    if (lf == text.npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

Result<bool> Terminal::run_lines(std::string_view text, const std::atomic<bool>& cancel) {
  auto lines = command_lines(text);
  for (const auto& line : lines)
    if (auto ok = check_typed_text(line); !ok) return fail(ok.error());
  std::lock_guard typing(blind_typing_);
  auto st = state_.lock();
  if (cancel.load()) return false;
  if (st->fallback || st->prompt_unready) {
    // A prompt without its end belongs to a shell that still reports its commands.
    bool blind = st->fallback && !lines.empty();
    st.unlock();
    listener(event::InputSent{lines});
    if (blind) blind_output_.store(true);
    for (const auto& line : lines)
      if (auto w = write(line + "\r"); !w) return fail(w.error());
    return true;
  }
  st->queued.insert(st->queued.end(), lines.begin(), lines.end());
  if (st->at_prompt && !st->queued.empty()) {
    st->at_prompt = false;
    std::string first = std::move(st->queued.front());
    st->queued.pop_front();
    if (auto w = write(first + "\r"); !w) return fail(w.error());
    st->typed = true;
  }
  return true;
}

Result<bool> Terminal::interrupt() {
  auto st = state_.lock();
  st->queued.clear();
  // Nothing of ours can run unless a command was reported, the shell has no integration, or a
  // typed line has not started yet. A Ctrl+C to a shell still drawing its prompt would only give
  // a new prompt, and the command finished the cancel waits for would never come.
  bool blind = st->fallback || st->prompt_unready;
  if (!st->running && !blind && !st->typed) return false;
  if (auto w = write("\x03"); !w) return fail(w.error());
  if (!st->running && !blind) st->interrupted_typed = true;
  return true;
}

Result<void> Terminal::change_folder(std::string_view folder, std::string_view cd_line) {
  {
    auto st = state_.lock();
    if (cd_file) {
      if (!st->integrated && !st->fallback)
        return fail("Espera a que se inicie la terminal para cambiar de carpeta.");
      if (st->silent_cd) {
        if (!st->at_prompt)
          return fail("Espera a que la terminal esté lista para cambiar de carpeta.");
        if (auto w = write_cd_file(*cd_file, folder); !w) return w;
        if (auto w = write(kSilentCdKey); !w) return w;
        st->at_prompt = false;
        return {};
      }
    }
  }
  std::atomic<bool> no_cancel{false};
  auto typed = run_lines(cd_line, no_cancel);
  if (!typed) return fail(typed.error());
  return {};
}

void Terminal::apply_read_effects(TerminalState& st, ReadBatch& batch) {
  std::vector<TerminalEvent> events;
  events.reserve(batch.events.size());
  for (auto& ev : batch.events) {
    if (std::holds_alternative<event::Ready>(ev)) {
      st.integrated = true;
      blind_output_.store(false);
    } else if (std::holds_alternative<event::CommandStarted>(ev)) {
      blind_output_.store(false);
      st.running = true;
      st.at_prompt = false;
      st.typed = false;
      st.interrupted_typed = false;
    } else if (auto* finished = std::get_if<event::CommandFinished>(&ev)) {
      st.running = false;
      // A failed command drops what was queued after it; an unknown outcome does not.
      if (finished->exit_code && *finished->exit_code != 0 && !st.queued.empty()) {
        event::InputDropped dropped{{st.queued.begin(), st.queued.end()}};
        st.queued.clear();
        events.emplace_back(std::move(dropped));
      }
      finished->queued_input = !st.queued.empty();
    }
    events.push_back(std::move(ev));
  }
  if (batch.prompt_end_seen) {
    // The Ctrl+C reached the shell before it ran the typed line: the line is over, unrun.
    if (st.typed && st.interrupted_typed) events.emplace_back(event::CommandFinished{});
    st.typed = false;
    st.interrupted_typed = false;
  }
  batch.events = std::move(events);
  if (batch.prompt_open) st.prompt_unready = false;
  if (batch.prompt_end_seen) {
    st.at_prompt = true;
    if (!st.queued.empty()) {
      std::string line = std::move(st.queued.front());
      st.queued.pop_front();
      st.at_prompt = false;
      st.typed = write(line + "\r").has_value();
    }
  }
}

}  // namespace tevask::term
