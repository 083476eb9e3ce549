#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/text.hpp"
#include "base/url.hpp"
#include "host/http.hpp"

namespace tevask::host {
namespace {

// One transfer's view of the reply as the library hands it over.
struct Transfer {
  const HttpClient::OnHead* on_head;
  const HttpClient::OnChunk* on_chunk;
  bool follow_redirects = false;
  HttpHead head{};
  bool head_sent = false;
  bool stopped = false;  // a callback asked to stop: no failure
};

bool send_head(Transfer& t) {
  t.head_sent = true;
  if ((*t.on_head)(t.head)) return true;
  t.stopped = true;
  return false;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Returning short makes the library abort the transfer at once.
  if (!t->head_sent && !send_head(*t)) return 0;
  if (!(*t->on_chunk)(std::string_view(data, n))) {
    t->stopped = true;
    return 0;
  }
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A new status line (after a redirect or a 100 Continue) starts a new header block.
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();
    t->head.status = 0;
    auto space = line.find(' ');
    if (space != line.npos) {
      auto code = line.substr(space + 1, 3);
      long status = 0;
      for (char c : code) status = c >= '0' && c <= '9' ? status * 10 + (c - '0') : -1000;
      t->head.status = status > 0 ? status : 0;
    }
    return size * count;
  }
  if (line == "\r\n" || line == "\n") {
    // The end of a block: the head of the final reply goes out before any of its body, so a
    // caller can refuse it unread. Interim replies, and redirects the library will follow, wait.
    bool interim = t->head.status < 200;
    bool followed = t->follow_redirects && t->head.status >= 300 && t->head.status < 400 &&
                    !header_value(t->head.headers, "location").empty();
    if (!interim && !followed && !t->head_sent && !send_head(*t)) return 0;
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != line.npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    t->head.headers.emplace_back(text::ascii_lower(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(Config config) : config_(std::move(config)) {
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlClient::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlClient::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    for (const auto& pin : config_.resolve) resolve_ = curl_slist_append(resolve_, pin.c_str());
    // Empty host and port match every request, so no name this client is given can lead
    // elsewhere than the pinned address.
    if (!config_.connect_to.empty())
      connect_to_ = curl_slist_append(nullptr, ("::" + config_.connect_to).c_str());
  }
  ~CurlClient() override {
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    curl_share_cleanup(share_);
    curl_slist_free_all(resolve_);
    curl_slist_free_all(connect_to_);
  }

  std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const override {
    HttpResponse response;
    bool too_large = false;
    OnHead on_head = [&](const HttpHead&) { return true; };
    OnChunk on_chunk = [&](std::string_view data) {
      if (data.size() > request.max_body - std::min(request.max_body, response.body.size())) {
        too_large = true;
        return false;
      }
      response.body.append(data);
      return true;
    };
    auto head = stream(request, on_head, on_chunk);
    if (too_large)
      return std::unexpected(
          HttpError{HttpFailure::TooLarge, "La respuesta supera el límite de 32 MiB."});
    if (!head) return std::unexpected(std::move(head.error()));
    response.status = head->status;
    response.headers = std::move(head->headers);
    return response;
  }

  std::expected<HttpHead, HttpError> stream(const HttpRequest& request, const OnHead& on_head,
                                            const OnChunk& on_chunk) const override {
    // A line break in a header would let a value (a key read from anywhere) add headers.
    for (const auto& [name, value] : request.headers)
      if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return std::unexpected(
            HttpError{HttpFailure::Other, "La petición lleva una cabecera no válida."});
    CURL* easy = acquire();
    if (easy == nullptr) return std::unexpected(HttpError{HttpFailure::Other, "curl_easy_init"});
    Transfer transfer{&on_head, &on_chunk, request.follow_redirects};
    curl_slist* headers = nullptr;
    // "Name:" would tell the library to drop its own header of that name; "Name;" sends the
    // header with an empty value, as asked.
    for (const auto& [name, value] : request.headers)
      headers =
          curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    auto total = request.timeout.count() > 0 ? request.timeout : config_.total_timeout;

    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    // The local server and test peers are reached directly, whatever proxy the environment sets;
    // a client told to use no proxy ignores the environment's for every address.
    if (config_.no_proxy || is_loopback_url(request.url)) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (config_.no_proxy) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (connect_to_ != nullptr) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
        request.method == "PATCH") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, config_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(config_.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's own reply to CONNECT is not the server's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    if (resolve_ != nullptr) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_);
    if (!config_.extra_ca_file.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, config_.extra_ca_file.c_str());

    CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    release(easy);
    if (transfer.stopped) return std::move(transfer.head);
    if (code != CURLE_OK) {
      HttpFailure kind = HttpFailure::Other;
      switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
          kind = HttpFailure::Connect;
          break;
        case CURLE_OPERATION_TIMEDOUT:
          kind = HttpFailure::Timeout;
          break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
          kind = HttpFailure::Tls;
          break;
        default:
          break;
      }
      return std::unexpected(
          HttpError{kind, error_text[0] != 0 ? error_text : curl_easy_strerror(code)});
    }
    if (status != 0) transfer.head.status = status;
    // A reply without a body still shows its head once.
    if (!transfer.head_sent) send_head(transfer);
    return std::move(transfer.head);
  }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlClient*>(user)->locks_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlClient*>(user)->locks_[data % kLocks].unlock();
  }

  // Each handle keeps its own open connections, so a handle taken from the idle list usually
  // finds one to the same host still open. The list's lock is held only to take or return a
  // handle, never during a transfer.
  CURL* acquire() const {
    {
      std::lock_guard lock(idle_lock_);
      if (!idle_.empty()) {
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }
  void release(CURL* easy) const {
    // Options go back to their defaults; the handle's connections stay open.
    curl_easy_reset(easy);
    {
      std::lock_guard lock(idle_lock_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(easy);
        return;
      }
    }
    curl_easy_cleanup(easy);
  }

  static constexpr std::size_t kMaxIdle = 16;
  static constexpr int kLocks = CURL_LOCK_DATA_LAST;
  mutable std::mutex idle_lock_;
  mutable std::vector<CURL*> idle_;
  Config config_;
  CURLSH* share_ = nullptr;
  curl_slist* resolve_ = nullptr;
  curl_slist* connect_to_ = nullptr;
  mutable std::mutex locks_[kLocks];
};

}  // namespace

Result<std::shared_ptr<HttpClient>> HttpClient::create(Config config) {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return fail(std::string("cliente HTTP: ") + curl_easy_strerror(init));
  return std::shared_ptr<HttpClient>(std::make_shared<CurlClient>(std::move(config)));
}

void add_test_seams(HttpClient::Config& config) {
  const char* resolve = std::getenv("TEVASK_TEST_RESOLVE");
  std::string_view rest = resolve != nullptr ? resolve : "";
  while (!rest.empty()) {
    auto comma = rest.find(',');
    config.resolve.emplace_back(rest.substr(0, comma));
    if (comma == rest.npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (const char* ca = std::getenv("TEVASK_TEST_CA_FILE")) config.extra_ca_file = ca;
}

bool is_loopback_url(std::string_view url) {
  auto parsed = url::parse(url);
  if (!parsed) return false;
  const auto& h = parsed->host;
  switch (parsed->host_kind) {
    case url::HostKind::Domain:
      return h == "localhost" || h.ends_with(".localhost");
    case url::HostKind::Ipv4:
      return parsed->ipv4 >> 24 == 127;
    case url::HostKind::Ipv6:
      return h == "[::1]";
    default:
      return false;
  }
}

std::string header_value(const Headers& headers, std::string_view name) {
  auto wanted = text::ascii_lower(name);
  for (const auto& [n, v] : headers)
    if (n == wanted) return v;
  return {};
}

}  // namespace tevask::host
