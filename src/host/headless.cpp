// The headless host: the same start-up, dispatcher and exit as the window, driven by one JSON
// object per line on standard input, answering one JSON object per line on standard output.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/queue.hpp"
#include "host/bridge.hpp"
#include "host/host.hpp"
#include "host/line_writer.hpp"

namespace tevask::host {
namespace {

// A text, or an integer every JSON reader holds exactly (a peer reading numbers as doubles
// would otherwise match an answer to the wrong call).
bool usable_id(const Json& id) {
  constexpr std::int64_t kExact = (std::int64_t{1} << 53) - 1;
  if (id.is_string()) return true;
  if (id.is_number_unsigned()) return id.get<std::uint64_t>() <= std::uint64_t{kExact};
  if (id.is_number_integer()) {
    auto n = id.get<std::int64_t>();
    return n >= -kExact && n <= kExact;
  }
  return false;
}

class HeadlessHost final : public Host {
 public:
  HeadlessHost(int argc, char** argv) : args_(argv, argv + argc) {}

  Result<int> run(const AppContext&, Callbacks callbacks) override {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec).string();
    loop_thread_ = std::this_thread::get_id();
    callbacks.setup(*this, args_, cwd);
    callbacks.run_event(*this, RunEvent::Ready);

    std::thread reader([this, &callbacks] { read_lines(callbacks); });
    while (auto work = loop_.pop()) (*work)();
    reader.join();

    // The exit runs the calls that waited for the state; then every call still in flight gets
    // a while to answer, and the rest are said to be cut, so no caller waits for a line that
    // never comes.
    callbacks.run_event(*this, RunEvent::Exit);
    {
      std::unique_lock lock(flight_mutex_);
      flight_done_.wait_for(lock, answer_grace(), [&] { return in_flight_.empty(); });
    }
    cut_in_flight();
    writer_.finish();
    return 0;
  }

  void emit(std::string event, Json payload) override {
    writer_.in_order(
        {json::dump(Json{{"event", std::move(event)}, {"payload", std::move(payload)}})});
  }
  void emit_bulk(std::string event, Json payload) override {
    writer_.bulk({json::dump(Json{{"event", std::move(event)}, {"payload", std::move(payload)}})},
                 false);
  }

  void send(std::uint64_t channel, Json message) override {
    // Terminal data is most of what flows here: its text goes to the writer as it is, and is
    // escaped into its line there, off the pty reader's thread.
    if (message.is_object() && message.size() == 2 && message.value("kind", "") == "data" &&
        message.contains("data") && message["data"].is_string()) {
      writer_.data(channel, std::move(message["data"].get_ref<std::string&>()),
                   std::this_thread::get_id() != loop_thread_);
      return;
    }
    writer_.in_order({json::dump(Json{{"channel", channel}, {"message", std::move(message)}})});
  }

  void post(std::function<void()> work) override { (void)loop_.push(std::move(work)); }
  bool has_room() override { return writer_.has_room(); }

  void show_main_window() override {}
  bool test_seams() const override { return true; }

  Result<void> notify(const std::string&, const std::string&) override { return {}; }
  Result<void> open_uri(const std::string&) override { return {}; }
  Result<void> reveal(const std::string&) override { return {}; }

 private:
  // How long calls in flight at the end of input may take to answer; a test sets it.
  static std::chrono::milliseconds answer_grace() {
    if (const char* ms = std::getenv("TEVASK_TEST_EXIT_GRACE_MS"); ms != nullptr && *ms != '\0')
      return std::chrono::milliseconds(std::strtoul(ms, nullptr, 10));
    return std::chrono::seconds(10);
  }

  std::uint64_t take_off(const Json& id) {
    std::lock_guard lock(flight_mutex_);
    auto serial = next_serial_++;
    in_flight_.emplace(serial, id);
    return serial;
  }

  // True when the call was still in flight, so its answer is the one to write.
  bool land(std::uint64_t serial) {
    std::lock_guard lock(flight_mutex_);
    bool was = in_flight_.erase(serial) > 0;
    if (in_flight_.empty()) flight_done_.notify_all();
    return was;
  }

  void cut_in_flight() {
    std::map<std::uint64_t, Json> cut;
    {
      std::lock_guard lock(flight_mutex_);
      cut.swap(in_flight_);
    }
    for (const auto& [serial, id] : cut)
      answer(id, fail("La orden se interrumpió al cerrar Tevask."));
  }

  // `since`: where the bulk stood as the call came in.
  void answer(const Json& id, Result<Json> result, std::uint64_t since = 0) {
    Json line{{"id", id}};
    if (result)
      line["ok"] = std::move(*result);
    else
      line["err"] = std::move(result.error());
    write_answer({json::dump(line)}, since);
  }

  void write_answer(LineWriter::Line line, std::uint64_t since) {
    if (std::this_thread::get_id() == loop_thread_)
      writer_.in_order(std::move(line));
    else
      writer_.answer(std::move(line), since);
  }

  void reject(std::string why) {
    std::fprintf(stderr, "tevask-headless: %s\n", why.c_str());
    answer(Json(nullptr), fail(std::move(why)));
  }

  void read_lines(Callbacks& callbacks) {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty() || line.find_first_not_of(" \t\r") == line.npos) continue;
      // Repeats kept, so that none is silently dropped: see read_page_message.
      auto message = json::parse(replace_lone_surrogates(line), json::Duplicates::KeepAll);
      if (!message) {
        reject("La línea no es JSON: " + message.error());
        continue;
      }
      if (!message->is_object()) {
        reject("La línea no es un objeto JSON.");
        continue;
      }
      auto id_it = message->find("id");
      if (id_it == message->end() || !usable_id(*id_it)) {
        reject("Falta «id» o no es un número ni un texto.");
        continue;
      }
      if (repeated_key(*message, {"id"})) {
        reject("La línea repite «id».");
        continue;
      }
      Json id = *id_it;
      if (repeated_key(*message, {"cmd"})) {
        answer(id, fail(std::string(kRepeatedCmd)));
        continue;
      }
      if (repeated_key(*message, {"args"})) {
        answer(id, fail(std::string(kRepeatedArgs)));
        continue;
      }
      auto cmd_it = message->find("cmd");
      if (cmd_it == message->end() || !cmd_it->is_string()) {
        answer(id, fail("Falta «cmd» o no es un texto."));
        continue;
      }
      Json args = Json::object();
      if (auto a = message->find("args"); a != message->end() && !a->is_null()) args = *a;
      auto serial = take_off(id);
      auto since = writer_.mark();
      Call call{cmd_it->get<std::string>(), std::move(args),
                Responder(
                    [this, id, serial, since](Result<Json> r) {
                      if (land(serial)) answer(id, std::move(r), since);
                    },
                    [this, id, serial, since](JsonText text) {
                      if (!land(serial)) return;
                      write_answer(
                          {"{\"id\":" + json::dump(id) + ",\"ok\":", std::move(text.text), "}"},
                          since);
                    })};
      (void)loop_.push([&callbacks, call = std::make_shared<Call>(std::move(call))] {
        // An unknown name leaves the call with us, unanswered.
        if (!callbacks.invoke(std::move(*call)))
          call->responder.answer(fail(command_not_found(call->cmd)));
      });
    }
    loop_.close();
  }

  std::vector<std::string> args_;
  std::thread::id loop_thread_;  // runs the commands and posted work; never waits for room
  // Work for the main thread, closed at the end of input.
  BlockingQueue<std::function<void()>> loop_;
  LineWriter writer_{standard_output()};
  // Calls handed on and not answered yet, by the order they came in.
  std::mutex flight_mutex_;
  std::condition_variable flight_done_;
  std::map<std::uint64_t, Json> in_flight_;
  std::uint64_t next_serial_ = 0;
};

}  // namespace

std::unique_ptr<Host> make_headless_host(int argc, char** argv) {
  return std::make_unique<HeadlessHost>(argc, argv);
}

}  // namespace tevask::host
