// Drives a `tevask-headless` process: one JSON request per line in, answers, events and channel
// messages out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace tevask::test {

class Headless {
 public:
  struct Options {
    std::filesystem::path data_home{};  // becomes XDG_DATA_HOME (and HOME, unless `home` is set)
    std::filesystem::path home{};
    std::vector<std::string> args{};
    std::vector<std::pair<std::string, std::string>> env{};
    std::filesystem::path cwd{};
    // A program and its arguments that start the headless host, such as one that changes the
    // user it runs as; empty starts it directly. One named without a folder is found on PATH.
    std::vector<std::string> wrapper{};
    // Where standard error goes; the test's own when empty.
    std::filesystem::path stderr_file{};
    // The capacity of the pipe the host writes its output into; the system's when 0.
    int stdout_pipe_bytes = 0;
  };

  explicit Headless(Options options);
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // Sends a command and waits for its answer line ({"id":…,"ok":…} or {"id":…,"err":…}).
  // The limits only end a test that would otherwise hang.
  Json call(const std::string& cmd, Json args = Json::object(),
            std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The answer's value; fails the test when the command failed.
  Json ok(const std::string& cmd, Json args = Json::object());
  // The error text; fails the test when the command succeeded.
  std::string err(const std::string& cmd, Json args = Json::object());

  void send_line(const std::string& line);
  // Waits for a line (any kind) that satisfies `match`, looking at everything received so far.
  Json wait_for(const std::function<bool(const Json&)>& match,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Every line that was not an answer, in arrival order.
  std::vector<Json> others();
  // Every line received so far, in arrival order.
  std::vector<Json> lines();
  // A reader that stops taking the host's output, as a stalled client would: after the read under
  // way (at most 64 KiB), nothing more is read until resume_reading().
  void pause_reading();
  void resume_reading();
  // Closes standard input (the orderly exit) and waits for the exit status.
  int close(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  void read_loop();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  bool eof_ = false;
  bool paused_ = false;
  int next_id_ = 1;
  int status_ = -1;
};

}  // namespace tevask::test
