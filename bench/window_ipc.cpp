// Round trip of a trivial command, page → core → page, timed in the core between consecutive
// arrivals of a page that calls again as soon as each answer comes. The baseline is WebKit's own
// round trip: a bare script message answered by a bare script, in the same page.
#include <chrono>
#include <mutex>
#include <vector>

#include "smoke.hpp"
#include "window_harness.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const int kCalls = tevask::bench::sized(4000, 40);
// Must stay well below kCalls, or no gaps are left to take percentiles of. With 4000 calls and 300
// of warm-up, 3699 gaps remain.
const int kWarmUp = tevask::bench::sized(300, 5);

// Arrival times of one kind of call. gaps_ms reads them without the lock, so use it only once the
// page has finished that series.
struct Series {
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  void mark() {
    std::lock_guard lock(mutex);
    // The clock is read under the lock, so the times are stored in rising order and no gap is
    // negative.
    arrivals.push_back(Clock::now());
  }
  std::vector<double> gaps_ms() {
    std::vector<double> out;
    // A gap needs two arrivals: with a warm-up of 300 the first one kept runs from arrivals[300]
    // to arrivals[301].
    for (std::size_t i = kWarmUp + 1; i < arrivals.size(); ++i)
      out.push_back(
          std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    return out;
  }
};

// Globals, because the WebKit signal handler is a plain function pointer and cannot capture them.
Series inline_calls, task_calls, raw_messages;

void print(const char* name, Series& series) {
  auto gaps = series.gaps_ms();
  std::printf("  %-34s p50 %.3f ms  p90 %.3f ms  p99 %.3f ms\n", name, bench::percentile(gaps, 0.5),
              bench::percentile(gaps, 0.9), bench::percentile(gaps, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  using tevask::Dispatcher;
  bench::when_page_loaded([](WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Connected before the handler is registered, so no message can arrive without a listener. The
    // view travels as user data for the reply.
    g_signal_connect(
        content, "script-message-received::benchraw",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer v) {
          raw_messages.mark();
          // Resolves the promise the page is waiting on, which lets it post its next message. The
          // page sets rawReply before posting, so it is there by now.
          webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(v), "window.rawReply();0", -1,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
        }),
        view);
    webkit_user_content_manager_register_script_message_handler(content, "benchraw");
    // The page awaits each answer before calling again, so one call is under way at a time and a
    // gap between arrivals is one full round trip. The three loops run in turn and do not disturb
    // each other.
    bench::run_in_page(
        view,
        R"js(
      const n = )js" +
            std::to_string(kCalls) +
            R"js(;
      for (let i = 0; i < n; i++) await window.__TEVASK__.invoke("bench_ping", {});
      for (let i = 0; i < n; i++) await window.__TEVASK__.invoke("bench_ping_task", {});
      for (let i = 0; i < n; i++)
        await new Promise((resolve) => {
          window.rawReply = resolve;
          window.webkit.messageHandlers.benchraw.postMessage("");
        });
      return true;)js",
        [view](std::string) {
          std::printf("round trip page -> core -> page, %d calls each\n", kCalls);
          print("bare WebKit message and reply:", raw_messages);
          print("inline command (scan_progress-like):", inline_calls);
          print("task command:", task_calls);
          // The medians are compared, so a few slow calls hardly move the ratio: 0.6 ms against
          // 0.4 ms prints 1.50x.
          const double base = bench::percentile(raw_messages.gaps_ms(), 0.5);
          const double ours = bench::percentile(inline_calls.gaps_ms(), 0.5);
          std::printf("  inline p50 %.3f ms (goal < 1 ms: %s), %.2fx the bare round trip\n", ours,
                      ours < 1.0 ? "met" : "NOT met", ours / base);
          // A call marks its series once, so a full run leaves kCalls arrivals in each; fewer
          // means the page stopped early.
          tevask::bench::check(inline_calls.arrivals.size() == static_cast<std::size_t>(kCalls) &&
                                   task_calls.arrivals.size() == static_cast<std::size_t>(kCalls) &&
                                   raw_messages.arrivals.size() == static_cast<std::size_t>(kCalls),
                               "not every call reached the core");
          bench::close_window(view);
        });
  });
  bench::run_window_app(argc, argv, [](Dispatcher& d) {
    d.add("bench_ping", Dispatcher::Pool::Inline, {},
          [](tevask::CommandContext&) -> tevask::Result<tevask::Json> {
            inline_calls.mark();
            return tevask::Json(nullptr);
          });
    // Same body as bench_ping but for its series, so the two differ in the pool that runs them.
    d.add("bench_ping_task", Dispatcher::Pool::Task, {},
          [](tevask::CommandContext&) -> tevask::Result<tevask::Json> {
            task_calls.mark();
            return tevask::Json(nullptr);
          });
  });
}
