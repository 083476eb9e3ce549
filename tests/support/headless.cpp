/*
 * Runs the headless program as a child and talks to it in lines of JSON: requests go down its
 * stdin, and a reader thread appends what its stdout says to `lines_`. Waiting calls scan that
 * list from its start under `mutex_` and sleep on `changed_` until more arrives or the output
 * ends. Nothing here removes a line, so an answer that came before the wait began is still found.
 * Closing stdin is what asks the child to exit, and the reader is joined before its pipe is
 * closed.
 */
#include "support/headless.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

extern char** environ;

namespace tevask::test {

Headless::Headless(Options options) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  // The kernel may round the size up and returns what it set, so a smaller result means the call
  // failed.
  if (options.stdout_pipe_bytes > 0 &&
      ::fcntl(out[0], F_SETPIPE_SZ, options.stdout_pipe_bytes) < options.stdout_pipe_bytes)
    std::abort();
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq != kv.npos) env[std::string(kv.substr(0, eq))] = kv.substr(eq + 1);
  }
  env["XDG_DATA_HOME"] = options.data_home.string();
  env["HOME"] = (options.home.empty() ? options.data_home : options.home).string();
  // Erased before the test's own variables go in, so `options.env` can still supply an address.
  env.erase("DBUS_SESSION_BUS_ADDRESS");
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_store;
  for (auto& [k, v] : env) env_store.push_back(k + "=" + v);
  // Pointers are taken only once `env_store` is full, since growing it could move the strings;
  // `argv_store` follows the same order.
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_store = options.wrapper;
  argv_store.emplace_back(TEVASK_HEADLESS_BIN);
  argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec, but the copies made on 0 and 1 are not, so the child keeps
  // just these two and sees end of input once `in_` is closed.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  if (!options.stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  // A wrapper is found on PATH; the program itself is named by its path.
  int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "could not start " << argv[0] << ": " << std::strerror(rc);
    std::abort();
  }
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
  reader_ = std::thread([this] { read_loop(); });
}

Headless::~Headless() {
  // A status of -1 means the child has not been reaped yet. Closing also lifts a pause, without
  // which the join below could wait forever.
  if (status_ == -1) close();
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) ::close(out_);
}

void Headless::read_loop() {
  std::string buffer;
  char chunk[65536];
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // A pause takes hold between reads: one already blocked in `read` still delivers its chunk.
      changed_.wait(lock, [&] { return !paused_; });
    }
    auto n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // A chunk can end in the middle of a line. With `{"a":1}`, a newline and `{"b"` in the buffer,
    // one value is parsed, `start` becomes 8, and `{"b"` stays for the next read.
    std::size_t start = 0;
    std::vector<Json> parsed;
    for (auto nl = buffer.find('\n'); nl != buffer.npos; nl = buffer.find('\n', start)) {
      auto line = std::string_view(buffer).substr(start, nl - start);
      auto v = json::parse(line);
      if (!v) ADD_FAILURE() << "not a JSON line on stdout: " << line;
      // A line that does not parse fails the test but is kept as a JSON string, so `others()`
      // still shows it.
      parsed.push_back(v ? std::move(*v) : Json(std::string(line)));
      start = nl + 1;
    }
    buffer.erase(0, start);
    if (!parsed.empty()) {
      std::lock_guard lock(mutex_);
      for (auto& p : parsed) lines_.push_back(std::move(p));
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  eof_ = true;
  changed_.notify_all();
}

void Headless::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest = data;
  // A pipe may take only part of the data, so the rest is written in further rounds.
  while (!rest.empty()) {
    auto n = ::write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "could not write to tevask-headless";
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

Json Headless::wait_for(const std::function<bool(const Json&)>& match,
                        std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Kept across wakeups so that each line is tested once. `match` runs with `mutex_` held and must
  // not call back into methods that lock it.
  std::size_t seen = 0;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (; seen < lines_.size(); ++seen)
      if (match(lines_[seen])) return lines_[seen];
    // Checked after the scan, so a match among the last lines wins over the end of output.
    if (eof_) {
      ADD_FAILURE() << "tevask-headless ended before the awaited line";
      return Json();
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // Lines may have been added between the timeout and retaking the lock, hence one last scan.
      for (; seen < lines_.size(); ++seen)
        if (match(lines_[seen])) return lines_[seen];
      ADD_FAILURE() << "timed out waiting for a line from tevask-headless";
      return Json();
    }
  }
}

Json Headless::call(const std::string& cmd, Json args, std::chrono::milliseconds timeout) {
  int id = next_id_++;
  send_line(json::dump(Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}));
  return wait_for(
      [id](const Json& line) {
        // Lines without an `id` can come between request and answer, so they are passed over here
        // and left for `others()`.
        return line.is_object() && line.contains("id") && line["id"] == id;
      },
      timeout);
}

Json Headless::ok(const std::string& cmd, Json args) {
  auto answer = call(cmd, std::move(args));
  if (!answer.contains("ok")) {
    ADD_FAILURE() << cmd << " failed: " << answer.dump();
    return Json();
  }
  return answer["ok"];
}

std::string Headless::err(const std::string& cmd, Json args) {
  auto answer = call(cmd, std::move(args));
  if (!answer.contains("err") || !answer["err"].is_string()) {
    ADD_FAILURE() << cmd << " did not fail: " << answer.dump();
    return "";
  }
  return answer["err"].get<std::string>();
}

std::vector<Json> Headless::others() {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& line : lines_)
    if (!line.is_object() || !line.contains("id")) out.push_back(line);
  return out;
}

std::vector<Json> Headless::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

void Headless::pause_reading() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void Headless::resume_reading() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  changed_.notify_all();
}

int Headless::close(std::chrono::milliseconds timeout) {
  if (status_ != -1) return status_;
  resume_reading();  // the exit writes what is queued
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    // Polled without blocking so that the deadline can be enforced.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "tevask-headless did not exit after its input closed";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    ::usleep(10'000);
  }
  // A death by signal is told as shells do: SIGKILL, 9, gives 137, while a plain exit with 3 stays
  // 3.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace tevask::test
