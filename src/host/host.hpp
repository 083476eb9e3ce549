// The host: the window (or its headless stand-in), the bridge to the page and the desktop
// services. The core sees only this interface; the window program and the headless test host
// implement it, and `NullHost` stands in where nothing is sent anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "host/app_context.hpp"

namespace tevask::host {

// An answer already written as compact JSON text: large answers skip building a value.
struct JsonText {
  std::string text;
};

// Answers one call from the page, exactly once. Dropping it unanswered answers with an error,
// so no call is ever left waiting.
class Responder {
 public:
  using Send = std::function<void(Result<Json>)>;
  // Hands the text on as it is; without it a text answer is parsed and sent as a value.
  using SendText = std::function<void(JsonText)>;
  Responder() = default;
  explicit Responder(Send send, SendText send_text = nullptr)
      : send_(std::move(send)), send_text_(std::move(send_text)) {}
  Responder(Responder&& other) noexcept
      : send_(std::exchange(other.send_, nullptr)),
        send_text_(std::exchange(other.send_text_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(Result<Json> result);
  void answer(JsonText text);
  [[nodiscard]] bool answered() const { return !send_; }

 private:
  Send send_;
  SendText send_text_;
};

// One named command from the page.
struct Call {
  std::string cmd;
  Json args;
  Responder responder;
};

// PageReloaded: the page's process died and the page was loaded again (or a plain page offers
// to); what the core wants the person told waits for the new page's first snapshot.
enum class RunEvent { Ready, ExitRequested, Exit, PageReloaded };

class Host;

struct Callbacks {
  // Every call from the page; false when the name is not a command.
  std::function<bool(Call&&)> invoke;
  // Run once when the loop is ready, after the main window exists: the program's own arguments
  // (the first being its path) and working folder.
  std::function<void(Host&, std::vector<std::string> args, std::string cwd)> setup;
  // A later start of the program handed over its arguments and working folder.
  std::function<void(Host&, std::vector<std::string> args, std::string cwd)> second_instance;
  std::function<void(Host&, RunEvent)> run_event;
};

class Host {
 public:
  virtual ~Host() = default;

  // Runs the event loop on the calling thread until the program ends; gives the exit status,
  // or the cause when the host cannot start at all (no display, no session bus).
  [[nodiscard]] virtual Result<int> run(const AppContext& context, Callbacks callbacks) = 0;

  // Safe from any thread. Everything sent to the page goes through one queue, in order; once
  // the page is gone these are dropped. The queue is bounded: `send` of terminal data waits
  // while it is full, except on the event-loop thread; `emit` and answers never wait. The
  // headless host lets an answer go ahead of terminal data and of `emit_bulk`'s events.
  virtual void emit(std::string event, Json payload) = 0;
  // An event of the stream that terminal output feeds (runs' live output and the snapshots
  // after it): it keeps its order with terminal data, which answers may pass.
  virtual void emit_bulk(std::string event, Json payload) {
    emit(std::move(event), std::move(payload));
  }
  virtual void send(std::uint64_t channel, Json message) = 0;
  // False while the queue toward the page is full.
  [[nodiscard]] virtual bool has_room() { return true; }
  // Runs `work` on the event-loop thread.
  virtual void post(std::function<void()> work) = 0;

  // Event-loop thread only.
  virtual void show_main_window() = 0;

  // The TEVASK_TEST_* variables: honoured by the headless test host and by window builds with
  // test hooks, never by a release window.
  [[nodiscard]] virtual bool test_seams() const { return false; }
  // A test seam of window builds with test hooks: ends the page's process as a crash would.
  virtual void end_page_process_for_test() {}

  // Desktop services, from any thread.
  [[nodiscard]] virtual Result<void> notify(const std::string& title, const std::string& body) = 0;
  [[nodiscard]] virtual Result<void> open_uri(const std::string& uri) = 0;
  [[nodiscard]] virtual Result<void> reveal(const std::string& path) = 0;
};

// A page channel passed as a command argument ({"$channel": n}): ordered messages to one view.
class Channel {
 public:
  Channel() = default;
  Channel(Host* host, std::uint64_t id) : host_(host), id_(id) {}
  void send(Json message) const {
    if (host_ != nullptr) host_->send(id_, std::move(message));
  }
  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] bool valid() const { return host_ != nullptr; }

 private:
  Host* host_ = nullptr;
  std::uint64_t id_ = 0;
};

// The text the host answers for a name that is not a command.
[[nodiscard]] std::string command_not_found(std::string_view name);

// A host with no page: what is sent goes nowhere, posted work runs at once on the caller's
// thread, desktop services succeed without doing anything.
class NullHost : public Host {
 public:
  Result<int> run(const AppContext&, Callbacks) override { return 0; }
  void emit(std::string, Json) override {}
  void send(std::uint64_t, Json) override {}
  void post(std::function<void()> work) override { work(); }
  void show_main_window() override {}
  Result<void> notify(const std::string&, const std::string&) override { return {}; }
  Result<void> open_uri(const std::string&) override { return {}; }
  Result<void> reveal(const std::string&) override { return {}; }
};

// The host for the window program, and the line protocol host for tests.
[[nodiscard]] std::unique_ptr<Host> make_window_host(int argc, char** argv);
[[nodiscard]] std::unique_ptr<Host> make_headless_host(int argc, char** argv);

}  // namespace tevask::host
