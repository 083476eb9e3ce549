// Channel throughput into the page: a task streams terminal-sized data messages into one
// channel as fast as it can; the page counts what arrives.
#include <string>

#include "smoke.hpp"
#include "window_harness.hpp"

namespace {

// Both sizes are whole multiples of the three chunk sizes the page asks for, so the sends add up
// to exactly this total: 64 MiB in 16384-byte messages is 4096 sends.
const std::uint64_t kTotal = tevask::bench::sized(64ull << 20, 1ull << 20);

// Output as a busy terminal gives it: coloured listing lines.
std::string terminal_text(std::size_t size) {
  // Keep this ASCII: the page counts UTF-16 units, the sender counts bytes. A two-byte letter
  // would count as one, and the page would wait forever for its total.
  const std::string line =
      "\x1b[01;34mcarpeta\x1b[0m  drwxr-xr-x  2 ana ana  4096 ene  1 12:00  "
      "\x1b[32mscript.sh\x1b[0m\r\n";
  std::string out;
  while (out.size() < size) out += line;
  // Cuts the last line, perhaps inside an escape sequence, so that a message holds exactly the
  // bytes the send loop counts for it.
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using tevask::Dispatcher;
  using tevask::Json;
  // This only sets a timer, which needs the main loop inside run_window_app. That call does not
  // return, so the hook has to come first.
  bench::when_page_loaded([](WebKitWebView* view) {
    bench::run_in_page(
        view,
        R"js(
      const total = )js" +
            std::to_string(kTotal) + R"js(;
      const results = [];
      for (const chunk of [1024, 4096, 16384]) {
        let got = 0, messages = 0, finished;
        const done = new Promise((resolve) => (finished = resolve));
        const channel = new window.__TEVASK__.Channel((m) => {
          got += m.data.length;
          messages++;
          if (got >= total) finished();
        });
        const started = performance.now();
        await window.__TEVASK__.invoke("bench_stream", { channel, bytes: total, chunk });
        await done;
        results.push([chunk, performance.now() - started, messages]);
      }
      return results;)js",
        [view](std::string json) {
          auto results =
              tevask::json::parse(json, tevask::json::Duplicates::KeepLast).value_or(Json::array());
          tevask::bench::check(results.size() == 3, "the page did not receive every stream");
          std::printf("channel throughput into the page, %llu MiB per run\n",
                      static_cast<unsigned long long>(kTotal >> 20));
          for (const auto& r : results) {
            const double ms = r[1].get<double>();
            // Bytes / 1e3 / ms gives millions of bytes per second: 67,108,864 bytes in 500 ms is
            // 67,108.864 / 500 = 134.2 MB/s.
            std::printf(
                "  %6d-byte messages: %7.1f MB/s (%d messages reached the page, %.0f sent)\n",
                r[0].get<int>(), static_cast<double>(kTotal) / 1e3 / ms, r[2].get<int>(),
                static_cast<double>(kTotal) / r[0].get<double>());
          }
          bench::close_window(view);
        });
  });
  bench::run_window_app(argc, argv, [](Dispatcher& d) {
    d.add("bench_stream", Dispatcher::Pool::Task, {"channel", "bytes", "chunk"},
          [](tevask::CommandContext&, tevask::host::Channel channel, std::uint64_t bytes,
             std::uint32_t chunk) -> tevask::Result<Json> {
            const std::string text = terminal_text(chunk);
            // chunk must not be zero, or sent would never grow and the command would not end.
            for (std::uint64_t sent = 0; sent < bytes; sent += chunk)
              channel.send(Json{{"kind", "data"}, {"data", text}});
            return Json(nullptr);
          });
  });
}
