#include "term/terminal.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/ids.hpp"
#include "base/queue.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "host/threads.hpp"
#include "platform/programs.hpp"
#include "term/integration.hpp"

namespace tevask::term {
namespace fs = std::filesystem;

namespace detail {

// The writer's queue: closed by its one sender, abandoned by its receiver when a write fails.
class InputQueue : public BlockingQueue<std::string> {};

// A one-way gate: shut until opened, once; a waiter may give up after a time.
class Latch {
 public:
  // True when opened before the time was up.
  bool wait_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return opened_cv_.wait_for(lock, delay, [&] { return opened_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    opened_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_cv_;
  bool opened_ = false;
};

// Whether a prompt started and still waits for its end. A prompt left waiting longer than the
// wait is handed out once, to the one thread that watches.
class PromptWatch {
 public:
  void mark(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    ++generation_;
    changed_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  // True when a prompt went `wait` without its end; false once stopped.
  bool next_unended(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return stopped_ || open_; });
      if (stopped_) return false;
      auto seen = generation_;
      if (changed_.wait_for(lock, wait, [&] { return stopped_ || generation_ != seen; })) continue;
      open_ = false;
      return true;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
  bool open_ = false;
  bool stopped_ = false;
};

}  // namespace detail

namespace {

// After the shell ended, how long its exit waits for the reader to take the last output.
// Bounded: a background job that keeps the pseudo-terminal open keeps the reader going.
constexpr std::chrono::milliseconds kOutputDrainWait{500};

bool start_thread(const char* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      host::name_this_thread(name);
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void write_terminal_input(std::shared_ptr<detail::InputQueue> queue, host::PtyWriter writer) {
  while (auto block = queue->pop())
    if (!writer.write(*block)) break;
  queue->abandon();
}

std::string value_of(const host::Environment& env, std::string_view name) {
  const auto* entry = env.get(name);
  return entry ? entry->substr(name.size() + 1) : std::string();
}

struct Prepared {
  std::vector<std::string> args;
  std::optional<fs::path> cd_file;
};

// The kind's arguments, files and variables.
Prepared prepare_shell(const std::optional<fs::path>& folder, const ShellLaunch& launch,
                       const std::string& token, const std::string& start, host::Environment& env) {
  Prepared out{launch.args, std::nullopt};
  if (launch.kind == ShellKind::PowerShell) out.args = powershell_args();
  auto dir = shell_integration_dir(folder);
  if (dir) {
    out.cd_file = *dir / ("cd-" + token);
    env.set("TEVASK_CD_FILE", out.cd_file->string());
  } else {
    env.unset("TEVASK_CD_FILE");
  }
  env.unset("TEVASK_START_DIR");
  if (!dir) return out;
  // The folder the scripts return to when the user's start-up files leave it.
  if (launch.kind == ShellKind::Bash || launch.kind == ShellKind::Zsh)
    env.set("TEVASK_START_DIR", start);
  if (launch.kind == ShellKind::Bash) {
    auto rc = *dir / "bashrc";
    write_if_changed(rc, bash_script());
    // A zsh that the user's .bashrc execs finds the integration through the same folder.
    for (const auto& [name, content] : zsh_files()) write_if_changed(*dir / name, content);
    out.args = {"--init-file", rc.string(), "-i"};
  } else if (launch.kind == ShellKind::Zsh) {
    for (const auto& [name, content] : zsh_files()) write_if_changed(*dir / name, content);
    std::string user = value_of(env, "ZDOTDIR");
    if (env.get("ZDOTDIR") == nullptr || !utf8::is_valid(user)) user = value_of(env, "HOME");
    if (!utf8::is_valid(user)) user.clear();
    env.set("TEVASK_USER_ZDOTDIR", user);
    env.set("ZDOTDIR", dir->string());
  }
  return out;
}

}  // namespace

Terminal::Terminal(std::string shell_, std::optional<fs::path> cd_file_,
                   std::optional<std::uint32_t> pid_, TerminalListener listener_,
                   std::uint64_t serial_, host::Pty master,
                   std::shared_ptr<detail::InputQueue> writer,
                   std::shared_ptr<host::PtyChild> killer, std::string initial_scrollback,
                   std::shared_ptr<std::atomic<std::uint64_t>> serials)
    : shell(std::move(shell_)),
      cd_file(std::move(cd_file_)),
      pid(pid_),
      listener(std::move(listener_)),
      serial(serial_),
      master_(std::move(master)),
      writer_(std::move(writer)),
      killer_(std::move(killer)),
      state_(std::move(initial_scrollback)),
      serials_(std::move(serials)),
      gone_(std::make_shared<detail::Latch>()),
      output_ended_(std::make_shared<detail::Latch>()),
      prompt_watch_(std::make_shared<detail::PromptWatch>()) {}

Terminal::~Terminal() {
  gone_->open();
  prompt_watch_->stop();
  if (auto w = writer_.lock(); *w) (*w)->close();
  if (cd_file) (void)host::remove_file(*cd_file);
}

void Terminal::kill() {
  // A reader waiting for its view must see the end of the output.
  flow_.close();
  prompt_watch_->stop();
  {
    auto w = writer_.lock();
    if (*w) (*w)->close();
    w->reset();
  }
  {
    auto k = killer_.lock();
    if (*k) (*k)->kill_tree();
  }
  {
    auto m = master_.lock();
    m->reset();
  }
}

Result<void> Terminal::write(std::string_view bytes) {
  auto w = writer_.lock();
  if (!*w || !(*w)->push(std::string(bytes))) return fail("La terminal ya está cerrada.");
  return {};
}

Result<void> Terminal::write_keys(std::string_view bytes) {
  blind_output_.store(false);
  return write(bytes);
}

AttachedView Terminal::attach_view(OutputSink sink) {
  AttachedView view;
  auto st = state_.lock();
  view.replay.assign(st->scrollback.view());
  view.attachment = serials_->fetch_add(1) + 1;
  st->sink = std::move(sink);
  st->attachment = view.attachment;
  // Under the state lock, as the reader takes the sink: no output falls between replay and flow.
  flow_.attached(view.attachment, utf8::utf16_length(view.replay));
  return view;
}

void Terminal::detach_view(std::uint64_t attachment) {
  OutputSink dropped;  // released after the lock: the view's last owner may be this
  auto st = state_.lock();
  if (st->sink && st->attachment == attachment) dropped = std::exchange(st->sink, nullptr);
  flow_.detached(attachment);
}

bool Terminal::acknowledge_view(std::uint64_t attachment, std::uint64_t parsed) {
  return flow_.acknowledge(attachment, parsed);
}

std::string Terminal::screen() {
  auto st = state_.lock();
  auto view = st->scrollback.view();
  return std::string(view.substr(tail_cut(view, kScreenBytes)));
}

TerminalStatus Terminal::status() {
  auto st = state_.lock();
  return {st->integrated, st->fallback, st->at_prompt, st->queued.size()};
}

std::optional<pid_t> Terminal::foreground_group() {
  auto master = master_.lock();
  if (!master->has_value()) return std::nullopt;
  return (*master)->foreground_group();
}

Result<void> Terminal::resize(std::uint16_t cols, std::uint16_t rows) {
  auto master = master_.lock();
  if (!master->has_value()) return fail("Esa terminal ya no está abierta.");
  return (*master)->resize({std::max<std::uint16_t>(cols, 10), std::max<std::uint16_t>(rows, 2)});
}

// Whether the pool may close this terminal to make room. Called under the map lock.
bool Terminal::idle() {
  {
    auto st = state_.lock();
    if (st->running || st->sink || !st->queued.empty()) return false;
    if (st->integrated) return true;
  }
  // Without markers no command is seen: a job in the foreground keeps the terminal busy.
  auto group = foreground_group();
  return !pid || !group || *group == static_cast<pid_t>(*pid);
}

void Terminal::fall_back() {
  std::lock_guard typing(blind_typing_);
  std::vector<std::string> lines;
  {
    auto st = state_.lock();
    if (!st->alive || st->integrated) return;
    st->fallback = true;
    lines.assign(st->queued.begin(), st->queued.end());
    st->queued.clear();
  }
  if (lines.empty()) return;
  listener(event::InputSent{lines});
  blind_output_.store(true);
  for (const auto& line : lines) (void)write(line + "\r");
}

void Terminal::note_prompt(bool open) {
  prompt_watch_->mark(open);
}

// A prompt whose end never came (a theme rewrote the prompt after the integration did) is a
// prompt without integration: what waits is typed now, and what comes is typed at once.
void Terminal::prompt_end_missing() {
  std::vector<std::string> lines;
  {
    auto st = state_.lock();
    if (!st->alive || st->at_prompt || st->running) return;
    st->prompt_unready = true;
    lines.assign(st->queued.begin(), st->queued.end());
    st->queued.clear();
    for (const auto& line : lines) (void)write(line + "\r");
  }
  if (!lines.empty()) listener(event::InputSent{std::move(lines)});
}

void Terminal::wait_for_exit(const std::string& id, const std::shared_ptr<host::PtyChild>& child,
                             const std::weak_ptr<Terminals>& pool) {
  std::optional<std::uint32_t> code;
  if (auto status = child->wait()) code = static_cast<std::uint32_t>(host::exit_code(*status));
  // The shell's last bytes may still wait in the pseudo-terminal: the view and the listener
  // get them before the exit, or they would come after it.
  (void)output_ended_->wait_for(kOutputDrainWait);
  OutputSink sink;
  {
    auto st = state_.lock();
    st->alive = false;
    sink = st->sink;
  }
  if (sink) (*sink)(ChannelExit{code});
  if (auto registry = pool.lock()) registry->forget(id, *this);
  listener(event::Exited{code});
}

void Terminals::forget(const std::string& id, const Terminal& which) {
  std::shared_ptr<Terminal> removed;  // may be the last reference: dropped after the lock
  auto map = map_.lock();
  auto it = map->find(id);
  if (it != map->end() && it->second.get() == &which) {
    removed = std::move(it->second);
    map->erase(it);
  }
}

bool Terminals::has_room(const Spare& spare) {
  auto map = map_.lock();
  if (map->size() < kPoolSoftLimit) return true;
  for (const auto& [id, terminal] : *map)
    if (!(spare && spare(id)) && terminal->idle()) return true;
  return false;
}

void Terminals::evict_one(const Spare& spare) {
  std::shared_ptr<Terminal> picked;
  std::string picked_id;
  {
    auto map = map_.lock();
    if (map->size() < kPoolSoftLimit) return;
    for (const auto& [id, terminal] : *map) {
      if (picked && terminal->serial >= picked->serial) continue;
      if (spare && spare(id)) continue;
      if (!terminal->idle()) continue;
      picked = terminal;
      picked_id = id;
    }
  }
  if (!picked) return;
  picked->listener(event::Evicted{});
  forget(picked_id, *picked);
  picked->kill();
}

void Terminals::set_integration_folder(fs::path folder) {
  *integration_folder_.lock() = std::move(folder);
}

std::optional<fs::path> Terminals::integration_folder() {
  return *integration_folder_.lock();
}

void Terminals::set_integration_wait(std::chrono::milliseconds wait) {
  integration_wait_ms_ = wait.count();
}

void Terminals::set_prompt_end_wait(std::chrono::milliseconds wait) {
  prompt_end_wait_ms_ = wait.count();
}

Result<std::string> Terminals::open(const std::string& id, const std::string& folder,
                                    TerminalListener listener,
                                    std::optional<std::string> initial_scrollback,
                                    const ShellLaunch& launch, const Spare& spare) {
  if (!host::is_directory(folder)) return fail(fmt::format("La carpeta «{}» no existe.", folder));
  // Drawn before anything is evicted or opened, so a failing random source changes nothing.
  auto drawn = uuid_v4_simple();
  if (!drawn) return fail(std::move(drawn.error()));
  std::string token = std::move(*drawn);
  evict_one(spare);
  if (size() >= kPoolHardLimit)
    return fail(fmt::format(
        "Hay demasiadas terminales abiertas ({}) y todas están en uso. Cierra alguna para abrir "
        "otra.",
        kPoolHardLimit));

  auto pty = host::Pty::open(kOpenSize);
  if (!pty) return fail(fmt::format("No se pudo crear la pseudoterminal: {}", pty.error()));

  auto env = host::Environment::current();
  for (const auto& [name, value] : launch.env) env.set(name, value);
  if (const auto& path = platform::path_cache(); !path.empty()) env.set("PATH", path);
  env.set("TERM", "xterm-256color");
  env.set("COLORTERM", "truecolor");
  env.set("TERM_PROGRAM", "Tevask");
  env.set("TEVASK_MARK", token);
  auto prepared = prepare_shell(integration_folder(), launch, token, folder, env);
  ensure_utf8_locale(env);

  std::string program = launch.program;
  if (!program.starts_with('/'))
    program = platform::find_executable(program).value_or(launch.program);
  host::PtyCommand command{program, prepared.args, folder, env.entries()};
  auto child = pty->spawn(command);
  if (!child)
    return fail(fmt::format("No se pudo abrir la shell ({}): {}", launch.program, child.error()));
  pty->release_slave();

  auto reader = pty->reader();
  auto queue = std::make_shared<detail::InputQueue>();
  auto give_up = [&child] {
    (*child)->kill_tree();
    (void)(*child)->wait();
  };
  auto no_thread = [&] {
    return fail(
        fmt::format("No se pudo abrir la shell ({}): {}", launch.program, std::strerror(EAGAIN)));
  };
  // The threads start in this order. The writer first: the reader's answer to the cursor
  // query and every line typed go through it.
  if (!start_thread("term-writer",
                    [queue, writer = pty->writer()] { write_terminal_input(queue, writer); })) {
    give_up();
    return no_thread();
  }

  std::uint64_t serial = serials_->fetch_add(1);
  auto terminal = std::make_shared<Terminal>(
      shell_name(launch.program), prepared.cd_file, static_cast<std::uint32_t>((*child)->pid()),
      listener, serial, std::move(*pty), queue, *child, initial_scrollback.value_or(""), serials_);

  // The fallback holds the terminal weakly and wakes when it goes, so it never keeps one alive.
  start_thread("term-fallback", [weak = std::weak_ptr<Terminal>(terminal), gone = terminal->gone_,
                                 delay = std::chrono::milliseconds(integration_wait_ms_.load())] {
    if (gone->wait_for(delay)) return;
    if (auto t = weak.lock()) t->fall_back();
  });
  start_thread("term-prompt",
               [weak = std::weak_ptr<Terminal>(terminal), watch = terminal->prompt_watch_,
                delay = std::chrono::milliseconds(prompt_end_wait_ms_.load())] {
                 while (watch->next_unended(delay)) {
                   auto t = weak.lock();
                   if (!t) return;
                   t->prompt_end_missing();
                 }
               });

  // Registered before the reader and the waiter start: the listener may look the terminal up
  // by its id from the first event on, and a waiter that ran before the insert would leave an
  // entry behind for a shell that is gone.
  {
    std::shared_ptr<Terminal> replaced;  // dropped after the lock
    auto map = map_.lock();
    auto& slot = (*map)[id];
    replaced = std::move(slot);
    slot = terminal;
  }

  bool started = start_thread("term-reader", [token, reader, terminal] {
    terminal->read_output(token, reader);
    terminal->output_ended_->open();
  });
  started = started &&
            start_thread("term-waiter", [id, child = *child, terminal, weak = weak_from_this()] {
              terminal->wait_for_exit(id, child, weak);
            });
  if (!started) {
    close(id);
    give_up();
    return no_thread();
  }
  return terminal->shell;
}

Result<std::shared_ptr<Terminal>> Terminals::get(std::string_view id) {
  auto map = map_.lock();
  auto it = map->find(std::string(id));
  if (it == map->end()) return fail("Esa terminal ya no está abierta.");
  return it->second;
}

bool Terminals::contains(std::string_view id) {
  return map_.lock()->contains(std::string(id));
}

std::optional<std::string> Terminals::screen(std::string_view id) {
  auto terminal = get(id);
  if (!terminal) return std::nullopt;
  return (*terminal)->screen();
}

std::size_t Terminals::size() {
  return map_.lock()->size();
}

void Terminals::close(std::string_view id) {
  std::shared_ptr<Terminal> removed;
  {
    auto map = map_.lock();
    auto it = map->find(std::string(id));
    if (it == map->end()) return;
    removed = std::move(it->second);
    map->erase(it);
  }
  removed->kill();
}

void Terminals::for_each(const std::function<void(const std::string&, Terminal&)>& fn) {
  std::vector<std::pair<std::string, std::shared_ptr<Terminal>>> all;
  {
    auto map = map_.lock();
    all.assign(map->begin(), map->end());
  }
  for (const auto& [id, terminal] : all) fn(id, *terminal);
}

std::vector<std::weak_ptr<Terminal>> Terminals::close_all() {
  std::vector<std::shared_ptr<Terminal>> all;
  {
    auto map = map_.lock();
    for (auto& [id, terminal] : *map) all.push_back(std::move(terminal));
    map->clear();
  }
  for (const auto& terminal : all) terminal->kill();
  return {all.begin(), all.end()};
}

}  // namespace tevask::term
