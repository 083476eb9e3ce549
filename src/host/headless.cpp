// The headless host: the same start-up, dispatcher and exit as the window, driven by one JSON
// object per line on standard input, answering one JSON object per line on standard output.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/queue.hpp"
#include "host/bridge.hpp"
#include "host/host.hpp"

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

// Lines for standard output, written by one thread. Terminal data and the activity events
// (live output, and the snapshots that follow it) are most of what is written and take one lane,
// in order; answers, the other events and channel messages take another, which the writer
// serves first, and the bulk goes out in pieces of at most kPiece bytes, so a slow reader gets an
// answer after one piece and the pipe, not after everything queued. What a peer may rely on:
// - every line keeps its place, except that an answer goes ahead of bulk queued before it;
// - never ahead of the bulk its own thread queued since its call came in (the events the call
//   published, a view's replay; not those the event hub hands on from a thread busy with
//   earlier ones), and the answers of calls run on the event loop not at all: those steer
//   terminals (keystrokes, acknowledgements, detaching a view), and once a detach is answered no
//   data of that view may follow.
// Both lanes count toward one bound, as the window's queue does: terminal data waits while
// kBound bytes are queued, so a slow reader slows the programs that print; nothing else waits.
class LineWriter {
 public:
  // A line given in pieces, so a large answer is written without being copied into one string.
  using Line = std::vector<std::string>;
  static constexpr std::size_t kBound = 4u << 20;
  static constexpr std::size_t kPiece = 64u << 10;

  LineWriter() : thread_([this] { loop(); }) {}
  ~LineWriter() { finish(); }

  // Terminal data, or an activity event.
  void bulk(Line line, bool may_wait) {
    auto bytes = size_of(line);
    {
      std::unique_lock lock(mutex_);
      if (may_wait) room_.wait(lock, [&] { return finished_ || queued_ < kBound; });
      if (finished_) return;
      queued_ += bytes;
      bulk_.push_back({std::move(line), bytes, ++bulk_serial_});
      bulk_by_thread_[std::this_thread::get_id()] = bulk_serial_;
    }
    ready_.notify_one();
  }

  // Where the bulk stands as a call comes in.
  [[nodiscard]] std::uint64_t mark() {
    std::lock_guard lock(mutex_);
    return bulk_serial_;
  }

  void in_order(Line line) {
    auto bytes = size_of(line);
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      queued_ += bytes;
      control_.push_back({std::move(line), bytes, bulk_serial_});
    }
    ready_.notify_one();
  }

  // The answer of a call that came in at `since` (a mark).
  void answer(Line line, std::uint64_t since) {
    auto bytes = size_of(line);
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      queued_ += bytes;
      std::uint64_t after = 0;
      if (auto own = bulk_by_thread_.find(std::this_thread::get_id());
          own != bulk_by_thread_.end() && own->second > since)
        after = own->second;
      control_.push_back({std::move(line), bytes, after});
    }
    ready_.notify_one();
  }

  [[nodiscard]] bool has_room() {
    std::lock_guard lock(mutex_);
    return queued_ < kBound;
  }

  // Writes what is queued, then stops taking lines.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // A queued line. `serial`: a bulk line's own number; a control line's, that of the last bulk
  // line that must be written before it.
  struct Queued {
    Line line;
    std::size_t bytes = 0;
    std::uint64_t serial = 0;
  };

  static std::size_t size_of(const Line& line) {
    std::size_t bytes = 1;
    for (const auto& piece : line) bytes += piece.size();
    return bytes;
  }

  void loop() {
    std::vector<Line> batch;
    while (true) {
      batch.clear();
      std::size_t bytes = 0;
      std::uint64_t last_bulk = 0;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return finished_ || !control_.empty() || !bulk_.empty(); });
        while (!control_.empty() && control_.front().serial <= written_) {
          bytes += control_.front().bytes;
          batch.push_back(std::move(control_.front().line));
          control_.pop_front();
        }
        // Else a piece of the bulk, never past the place of the first control line: a control
        // line waits only for bulk queued before it, so that bulk is there.
        if (batch.empty()) {
          if (bulk_.empty()) return;  // finished, and all written
          auto limit = control_.empty() ? bulk_serial_ : control_.front().serial;
          while (!bulk_.empty() && bulk_.front().serial <= limit &&
                 (batch.empty() || bytes + bulk_.front().bytes <= kPiece)) {
            bytes += bulk_.front().bytes;
            last_bulk = bulk_.front().serial;
            batch.push_back(std::move(bulk_.front().line));
            bulk_.pop_front();
          }
        }
      }
      for (const auto& line : batch) {
        for (const auto& piece : line) std::fwrite(piece.data(), 1, piece.size(), stdout);
        std::fputc('\n', stdout);
      }
      std::fflush(stdout);
      {
        std::lock_guard lock(mutex_);
        queued_ -= bytes;
        if (last_bulk != 0) {
          written_ = last_bulk;
          std::erase_if(bulk_by_thread_, [&](const auto& e) { return e.second <= written_; });
        }
      }
      room_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;  // something to write, or the end
  std::condition_variable room_;
  std::deque<Queued> control_;
  std::deque<Queued> bulk_;
  std::uint64_t bulk_serial_ = 0;  // of the last bulk line queued
  std::uint64_t written_ = 0;      // every bulk line up to this one is written
  // The last bulk line of each thread, while it is not written.
  std::map<std::thread::id, std::uint64_t> bulk_by_thread_;
  std::size_t queued_ = 0;
  bool finished_ = false;
  std::thread thread_;  // last: it starts once everything above is built
};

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
    // Terminal data is most of what flows here: its text is escaped straight into the line.
    if (message.is_object() && message.size() == 2 && message.value("kind", "") == "data" &&
        message.contains("data") && message["data"].is_string()) {
      std::string line =
          fmt::format(R"({{"channel":{},"message":{{"kind":"data","data":)", channel);
      json::append_string(line, message["data"].get_ref<const std::string&>());
      line += "}}";
      writer_.bulk({std::move(line)}, std::this_thread::get_id() != loop_thread_);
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
  LineWriter writer_;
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
