#include "term/terminal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/programs.hpp"
#include "term/integration.hpp"
#include "term/reader.hpp"
#include "term/token.hpp"

namespace tevask::term {
namespace fs = std::filesystem;

namespace detail {

// The writer's queue: unbounded, closed by its one sender, given up by its receiver when a
// write fails.
class InputQueue {
 public:
  bool send(std::string block) {
    std::lock_guard lock(mutex_);
    if (closed_ || receiver_gone_) return false;
    blocks_.push_back(std::move(block));
    ready_.notify_one();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }
  // The next block; none once the queue is closed and drained.
  std::optional<std::string> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !blocks_.empty(); });
    if (blocks_.empty()) return std::nullopt;
    auto block = std::move(blocks_.front());
    blocks_.pop_front();
    return block;
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    blocks_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> blocks_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

struct FallbackAlarm {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;

  // True when cancelled before the time was up.
  bool wait_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, delay, [&] { return cancelled; });
  }
  void cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
    wake.notify_all();
  }
};

}  // namespace detail

namespace {

bool start_thread(const char* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name);
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void write_terminal_input(std::shared_ptr<detail::InputQueue> queue, host::PtyWriter writer) {
  while (auto block = queue->receive())
    if (!writer.write(*block)) break;
  queue->drop_receiver();
}

void integration_fallback(std::weak_ptr<Terminal> weak,
                          std::shared_ptr<detail::FallbackAlarm> alarm,
                          std::chrono::milliseconds delay) {
  if (alarm->wait_for(delay)) return;
  auto terminal = weak.lock();
  if (!terminal) return;
  std::vector<std::string> lines;
  {
    auto st = terminal->state.lock();
    if (!st->alive || st->integrated) return;
    st->fallback = true;
    lines.assign(st->queued.begin(), st->queued.end());
    st->queued.clear();
    for (const auto& line : lines) (void)write_terminal(*terminal, line + "\r");
  }
  if (!lines.empty()) terminal->listener(event::InputSent{std::move(lines)});
}

void wait_for_exit(const std::string& id, const std::shared_ptr<host::PtyChild>& child,
                   const std::shared_ptr<Terminal>& terminal, const std::weak_ptr<Terminals>& pool,
                   const TerminalListener& listener) {
  std::optional<std::uint32_t> code;
  if (auto status = child->wait()) code = static_cast<std::uint32_t>(host::exit_code(*status));
  OutputSink sink;
  {
    auto st = terminal->state.lock();
    st->alive = false;
    sink = st->sink;
  }
  if (sink) (*sink)(ChannelExit{code});
  if (auto registry = pool.lock()) {
    std::shared_ptr<Terminal> removed;
    auto map = registry->map.lock();
    auto it = map->find(id);
    if (it != map->end() && it->second == terminal) {
      removed = std::move(it->second);
      map->erase(it);
    }
  }
  listener(event::Exited{code});
}

// Whether the pool may close this terminal to make room. Called under the map lock.
bool is_idle(Terminal& terminal) {
  auto st = terminal.state.lock();
  if (st->running || st->sink || !st->queued.empty()) return false;
  if (st->integrated) return true;
  // Without markers no command is seen: a job in the foreground keeps the terminal busy.
  auto master = terminal.master.lock();
  if (!master->has_value() || !terminal.pid) return true;
  auto group = (*master)->foreground_group();
  return !group || *group == static_cast<pid_t>(*terminal.pid);
}

void evict_one(Terminals& pool) {
  std::shared_ptr<Terminal> picked;
  std::string picked_id;
  {
    auto map = pool.map.lock();
    if (map->size() < kPoolSoftLimit) return;
    for (const auto& [id, terminal] : *map) {
      if (picked && terminal->serial >= picked->serial) continue;
      if (!is_idle(*terminal)) continue;
      picked = terminal;
      picked_id = id;
    }
  }
  if (!picked) return;
  picked->listener(event::Evicted{});
  {
    auto map = pool.map.lock();
    auto it = map->find(picked_id);
    if (it != map->end() && it->second == picked) map->erase(it);
  }
  picked->kill();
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
Prepared prepare_shell(Terminals& pool, const ShellLaunch& launch, const std::string& token,
                       host::Environment& env) {
  Prepared out{launch.args, std::nullopt};
  if (launch.kind == ShellKind::PowerShell) out.args = powershell_args();
  auto dir = shell_integration_dir(pool.integration_folder());
  if (dir) {
    out.cd_file = *dir / ("cd-" + token);
    env.set("TEVASK_CD_FILE", out.cd_file->string());
  } else {
    env.unset("TEVASK_CD_FILE");
  }
  if (!dir) return out;
  if (launch.kind == ShellKind::Bash) {
    auto rc = *dir / "bashrc";
    write_if_changed(rc, bash_script());
    out.args = {"--init-file", rc.string(), "-i"};
  } else if (launch.kind == ShellKind::Zsh) {
    for (const auto& [name, content] : zsh_files()) write_if_changed(*dir / name, content);
    std::string user = value_of(env, "ZDOTDIR");
    if (env.get("ZDOTDIR") == nullptr || !is_valid_utf8(user)) user = value_of(env, "HOME");
    if (!is_valid_utf8(user)) user.clear();
    env.set("TEVASK_USER_ZDOTDIR", user);
    env.set("ZDOTDIR", dir->string());
  }
  return out;
}

}  // namespace

Terminal::Terminal(std::string shell_, std::optional<fs::path> cd_file_,
                   std::optional<std::uint32_t> pid_, TerminalListener listener_,
                   std::uint64_t serial_, host::Pty master_,
                   std::shared_ptr<detail::InputQueue> writer_,
                   std::shared_ptr<host::PtyChild> killer_, std::string initial_scrollback)
    : shell(std::move(shell_)),
      cd_file(std::move(cd_file_)),
      pid(pid_),
      listener(std::move(listener_)),
      serial(serial_),
      master(std::move(master_)),
      writer(std::move(writer_)),
      killer(std::move(killer_)),
      state(std::move(initial_scrollback)),
      alarm(std::make_shared<detail::FallbackAlarm>()) {}

Terminal::~Terminal() {
  alarm->cancel();
  if (auto w = writer.lock(); *w) (*w)->close();
  if (cd_file) ::unlink(cd_file->c_str());
}

void Terminal::kill() {
  {
    auto w = writer.lock();
    if (*w) (*w)->close();
    w->reset();
  }
  {
    auto k = killer.lock();
    if (*k) (*k)->kill_tree();
  }
  {
    auto m = master.lock();
    m->reset();
  }
}

void Terminals::set_integration_folder(fs::path folder) {
  *integration_folder_.lock() = std::move(folder);
}

std::optional<fs::path> Terminals::integration_folder() {
  return *integration_folder_.lock();
}

Result<std::string> open_terminal(Terminals& pool, const std::string& id, const std::string& folder,
                                  TerminalListener listener,
                                  std::optional<std::string> initial_scrollback,
                                  const ShellLaunch& launch) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail(fmt::format("La carpeta «{}» no existe.", folder));
  evict_one(pool);
  if (pool.map.lock()->size() >= kPoolHardLimit)
    return fail(fmt::format(
        "Hay demasiadas terminales abiertas ({}) y todas están en uso. Cierra alguna para abrir "
        "otra.",
        kPoolHardLimit));

  auto pty = host::Pty::open(kOpenSize);
  if (!pty) return fail(fmt::format("No se pudo crear la pseudoterminal: {}", pty.error()));

  std::string token = new_token();
  auto env = host::Environment::current();
  for (const auto& [name, value] : launch.env) env.set(name, value);
  if (const auto& path = platform::path_cache(); !path.empty()) env.set("PATH", path);
  env.set("TERM", "xterm-256color");
  env.set("COLORTERM", "truecolor");
  env.set("TERM_PROGRAM", "Tevask");
  env.set("TEVASK_MARK", token);
  auto prepared = prepare_shell(pool, launch, token, env);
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
  if (!start_thread("term-writer",
                    [queue, writer = pty->writer()] { write_terminal_input(queue, writer); })) {
    give_up();
    return fail(
        fmt::format("No se pudo abrir la shell ({}): {}", launch.program, std::strerror(EAGAIN)));
  }

  std::uint64_t serial = pool.next_serial.fetch_add(1);
  auto terminal = std::make_shared<Terminal>(
      shell_name(launch.program), prepared.cd_file, static_cast<std::uint32_t>((*child)->pid()),
      listener, serial, std::move(*pty), queue, *child, initial_scrollback.value_or(""));

  start_thread("term-fallback",
               [weak = std::weak_ptr<Terminal>(terminal), alarm = terminal->alarm,
                delay = std::chrono::milliseconds(pool.integration_wait_ms.load())] {
                 integration_fallback(weak, alarm, delay);
               });

  {
    std::shared_ptr<Terminal> replaced;
    auto map = pool.map.lock();
    auto& slot = (*map)[id];
    replaced = std::move(slot);
    slot = terminal;
  }

  bool started = start_thread("term-reader", [token, reader, terminal, listener] {
    read_terminal_output(token, reader, terminal, listener);
  });
  started = started && start_thread("term-waiter", [id, child = *child, terminal,
                                                    weak = pool.weak_from_this(), listener] {
              wait_for_exit(id, child, terminal, weak, listener);
            });
  if (!started) {
    close_terminal(pool, id);
    give_up();
    return fail(
        fmt::format("No se pudo abrir la shell ({}): {}", launch.program, std::strerror(EAGAIN)));
  }
  return terminal->shell;
}

Result<std::shared_ptr<Terminal>> get_terminal(Terminals& pool, std::string_view id) {
  auto map = pool.map.lock();
  auto it = map->find(std::string(id));
  if (it == map->end()) return fail("Esa terminal ya no está abierta.");
  return it->second;
}

Result<void> write_terminal(Terminal& terminal, std::string_view bytes) {
  auto w = terminal.writer.lock();
  if (!*w || !(*w)->send(std::string(bytes))) return fail("La terminal ya está cerrada.");
  return {};
}

bool terminal_exists(Terminals& pool, std::string_view id) {
  return pool.map.lock()->contains(std::string(id));
}

void close_terminal(Terminals& pool, std::string_view id) {
  std::shared_ptr<Terminal> removed;
  {
    auto map = pool.map.lock();
    auto it = map->find(std::string(id));
    if (it == map->end()) return;
    removed = std::move(it->second);
    map->erase(it);
  }
  removed->kill();
}

void kill_all_terminals(Terminals& pool) {
  std::vector<std::shared_ptr<Terminal>> all;
  {
    auto map = pool.map.lock();
    for (const auto& [id, terminal] : *map) all.push_back(terminal);
  }
  for (const auto& terminal : all) terminal->kill();
}

}  // namespace tevask::term
