// A loopback HTTP server whose routes each test writes itself, recording every request with its
// raw target, headers and body.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tevask::test {

struct Seen {
  std::string method;
  std::string target;  // path and query as sent
  httplib::Headers headers;
  std::string body;
  [[nodiscard]] bool has(const char* name) const { return headers.count(name) > 0; }
  // Gives an empty string when the header is absent, so has() is needed to tell that from an empty
  // value. Names compare without regard to case, as httplib::Headers does.
  [[nodiscard]] std::string header(const char* name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  struct Tls {
    std::string certificate;  // PEM files
    std::string key;
  };

  // Returns only once the server is running, so a test can connect straight away.
  explicit LoopbackServer(Handler handler, std::optional<Tls> tls = std::nullopt)
      : handler_(std::move(handler)),
        server_(
            tls ? std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str())
                : std::make_unique<httplib::Server>()),
        tls_(tls.has_value()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The request is recorded before the handler runs, so it shows in seen() even if the reply
        // never ends. The lock is released first, so a slow handler does not hold up seen().
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.target, req.headers, req.body});
      }
      handler_(req, res);
    };
    // Each connection serves a single request, so no idle connection lingers when the server
    // stops.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    // The system picks a free port, and port_ is set before the thread starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // stop() makes listen_after_bind return; without it join() would wait forever.
    server_->stop();
    thread_.join();
  }
  // The routes and the thread hold this, so the object must stay where it was built.
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] std::string origin() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Handler handler_;
  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

}  // namespace tevask::test
