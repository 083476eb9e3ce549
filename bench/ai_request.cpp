// The request core's own cost: `ask_model` against a loopback provider that answers at once,
// beside a bare libcurl POST of the same body to the same server, measured in the same run.
// Goal: calls per second and p99 latency each within 1.2 times the bare request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "ai/formats.hpp"
#include "ai/request.hpp"
#include "gbench.hpp"

namespace {

using namespace tevask;
using Clock = std::chrono::steady_clock;

constexpr const char* kReply =
    R"({"id":"resp_1","status":"completed","output":[{"type":"reasoning","summary":[]},)"
    R"({"type":"function_call","name":"proponer_comando","arguments":"{\"comando\":\"git status\"}"}]})";

struct Server {
  Server() {
    server.Post("/v1/responses", [](const httplib::Request&, httplib::Response& res) {
      // A JSON type the fake does not compress, so its own gzip time does not hide the core's.
      res.set_content(kReply, "application/vnd.api+json");
    });
    // Otherwise headers and body leave in two segments and wait on the peer's delayed ACK.
    server.set_tcp_nodelay(true);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server.stop();
    thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

Server& server() {
  static Server s;
  return s;
}

const std::vector<ai::AiTool>& tools() {
  static const std::vector<ai::AiTool> t{
      {"proponer_comando", "Propone un comando para la terminal.",
       Json::parse(R"({"type":"object","properties":{"comando":{"type":"string"}},)"
                   R"("required":["comando"],"additionalProperties":false})")}};
  return t;
}

std::map<std::string, double> p99s;

void record_p99(benchmark::State& state, const char* name, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["p99_us"] = p99;
  p99s[name] = p99;
}

void BM_AskModel(benchmark::State& state) {
  ai::BaseUrls bases;
  bases.openai = server().origin();
  ai::AiClient client(*host::HttpClient::create({.user_agent = "Tevask/0.9.2"}), bases);
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    auto answer = ai::ask_model(
        {client, ai::Provider::Openai, "gpt-5.4-mini", "sk-bench", "sistema", "usuario", tools()});
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
  record_p99(state, "BM_AskModel", micros);
}

// The shared HTTP client alone, with the same body already serialised: where the time goes.
void BM_SharedClient(benchmark::State& state) {
  auto http = *host::HttpClient::create({.user_agent = "Tevask/0.9.2"});
  host::HttpRequest request{.method = "POST", .url = server().origin() + "/v1/responses"};
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-bench"}};
  request.body = json::dump(ai::responses_body(ai::Provider::Openai, "gpt-5.4-mini", "sistema",
                                               "usuario", tools(), ai::Effort::Low));
  for (auto _ : state) {
    auto reply = http->send(request);
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  }
}

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The same request without the core: one reused handle, the body serialised once.
void BM_BareCurl(benchmark::State& state) {
  const std::string url = server().origin() + "/v1/responses";
  const std::string body = json::dump(ai::responses_body(
      ai::Provider::Openai, "gpt-5.4-mini", "sistema", "usuario", tools(), ai::Effort::Low));
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Authorization: Bearer sk-bench");
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  // Asks for compressed replies, as the shared client does.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    reply.clear();
    CURLcode code = curl_easy_perform(easy);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
    benchmark::DoNotOptimize(reply);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  record_p99(state, "BM_BareCurl", micros);
}

BENCHMARK(BM_AskModel)->UseRealTime();
BENCHMARK(BM_BareCurl)->UseRealTime();
BENCHMARK(BM_SharedClient)->UseRealTime();

class RatioReporter : public tevask::bench::CheckedReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    CheckedReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    fmt::print("\nask_model / bare libcurl, time per call: {:.2f}x (goal <= 1.2x)\n",
               times_["BM_AskModel"] / times_["BM_BareCurl"]);
    fmt::print("ask_model / bare libcurl, p99 latency:   {:.2f}x (goal <= 1.2x)\n",
               p99s["BM_AskModel"] / p99s["BM_BareCurl"]);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  return tevask::bench::run_benchmarks(argc, argv, reporter);
}
