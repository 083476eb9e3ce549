// A scripted AI provider on loopback: each request gets the next scripted reply (the last one
// repeats) and is recorded with its path, headers and raw body.
#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/client.hpp"
#include "base/json.hpp"

namespace tevask::test {

struct FakeReply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  std::string location{};  // for a 3xx
  bool endless = false;    // a body that never ends
  int delay_ms = 0;        // before answering
};

struct SeenRequest {
  std::string method;
  std::string path;  // with the query
  httplib::Headers headers;
  std::string body;
  [[nodiscard]] Json json() const { return Json::parse(body); }
  [[nodiscard]] std::string header(const char* name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  [[nodiscard]] bool has_header(const char* name) const { return headers.count(name) > 0; }
};

class FakeProvider {
 public:
  FakeProvider() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::string path = req.path;
      if (!req.params.empty()) {
        path += "?";
        bool first = true;
        for (const auto& [k, v] : req.params) {
          path += (first ? "" : "&") + k + "=" + v;
          first = false;
        }
      }
      FakeReply reply;
      std::function<FakeReply(const SeenRequest&)> respond;
      SeenRequest request{req.method, path, req.headers, req.body};
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(request);
        if (respond_) {
          respond = respond_;
        } else if (!script_.empty()) {
          reply = script_.front();
          if (script_.size() > 1) script_.pop_front();
        }
      }
      // Outside the lock: a reply built from the request may wait for the test (or for another
      // request) and must not hold up what the test asks of the server meanwhile.
      if (respond) reply = respond(request);
      std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
      res.status = reply.status;
      if (!reply.location.empty()) res.set_header("Location", reply.location);
      if (reply.endless) {
        res.set_chunked_content_provider(reply.content_type, [](size_t, httplib::DataSink& sink) {
          static const std::string chunk(256 * 1024, ' ');
          return sink.write(chunk.data(), chunk.size());
        });
        return;
      }
      res.set_content(reply.body, reply.content_type);
    };
    // One request per connection, so stopping never waits for an idle pooled connection.
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeProvider() {
    server_.stop();
    thread_.join();
  }
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  void script(std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
  }
  void reply(int status, std::string body) { script({{status, std::move(body)}}); }
  // Replies built from each request instead of the script (an answer that echoes the request).
  void respond(std::function<FakeReply(const SeenRequest&)> make) {
    std::lock_guard lock(mutex_);
    respond_ = std::move(make);
  }
  [[nodiscard]] std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Every provider, the free endpoint included, pointed at this server.
  [[nodiscard]] ai::BaseUrls bases() const {
    ai::BaseUrls b;
    b.gemini = b.anthropic = b.openai = b.xai = b.free = origin();
    return b;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<FakeReply> script_;
  std::function<FakeReply(const SeenRequest&)> respond_;
  std::vector<SeenRequest> seen_;
};

}  // namespace tevask::test
