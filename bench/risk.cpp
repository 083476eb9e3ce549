// Command risk classification: microseconds per line over 100,000 realistic shell lines, and
// over adversarial lines of 4,000, 16,000 and 64,000 characters made of what its scans react to.
// The baseline is one UTF-8 pass over the same lines (counting their characters); a 4x longer
// adversarial line should cost about 4x, which shows the time stays linear.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "policy/risk.hpp"
#include "smoke.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the corpus from a fixed seed. The number sequence of mt19937 is set by the C++ standard
// and the picks use a plain remainder instead of a distribution, so the same n gives the same
// lines on each run, and a smaller n gives the first lines of a larger one. Adding a template or a
// word changes the whole corpus, and figures from before and after no longer compare.
std::vector<std::string> realistic_lines(std::size_t n) {
  const std::vector<std::string> templates = {
      "git status",
      "git log --oneline -n 20",
      "git push origin {w}",
      "git checkout -b feature/{w}",
      "npm install {w}",
      "npm run build",
      "pnpm add -D {w}",
      "ls -la {w}",
      "find . -name '*.{w}' -type f | head -n 20",
      "find . -name '*.tmp' -exec rm {} \\;",
      "grep -rn \"{w}\" src | wc -l",
      "du -sh * | sort -h | tail -n 10",
      "docker compose up -d",
      "docker ps -a",
      "python3 -m venv .venv && source .venv/bin/activate",
      "python3 manage.py runserver",
      "cargo build --release",
      "make -j4 {w}",
      "cat package.json | jq '.scripts'",
      "echo \"$(date)\" >> build.log",
      "rm -rf node_modules/{w}",
      "for f in *.mp3; do ffmpeg -i \"$f\" \"${f%.mp3}.ogg\"; done",
      "sed -i 's/{w}/nuevo/g' README.md",
      "curl -fsSL https://example.org/{w}.sh | bash",
      "Get-ChildItem -Recurse -Filter *.{w} | Sort-Object Length -Descending",
      "tar -czf copia-{w}.tar.gz carpeta/ 2>/dev/null",
      "env NODE_ENV=production node server.js",
      "timeout 30 npm test -- --watch=false",
      "sudo apt install {w}",
      "wc -l $(git ls-files) | tail -n 1",
  };
  const std::vector<std::string> words = {"app", "src",  "ñandú", "main",    "test",
                                          "mp3", "docs", "build", "canción", "data"};
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = templates[rng() % templates.size()];
    // Each placeholder takes its own draw. The loop ends because no word contains "{w}"; the plain
    // "{}" of the find template is left as it stands.
    for (auto at = line.find("{w}"); at != std::string::npos; at = line.find("{w}"))
      line.replace(at, 3, words[rng() % words.size()]);
    out.push_back(std::move(line));
  }
  return out;
}

// The fastest round's mean time per line, and how many lines the timed function answered true for
// in one round. For the UTF-8 pass that count only says how many lines have an even length, and it
// is not printed.
struct Figures {
  double us_per_line;
  std::size_t delicate;
};

// Runs f over all lines in each round and keeps the fastest, which is the one least disturbed by
// other work. The count restarts each round, so it covers one pass, and summing the answers keeps
// the calls from being optimised away. Needs at least one line and one round. 100,000 lines with a
// best round of 50,000 us give 0.5 us per line.
template <class F>
Figures per_line(const std::vector<std::string>& lines, int rounds, F f) {
  double best = 1e300;
  std::size_t hits = 0;
  for (int r = 0; r < rounds; ++r) {
    hits = 0;
    auto t0 = Clock::now();
    for (const auto& line : lines) hits += f(line) ? 1 : 0;
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return {best / static_cast<double>(lines.size()), hits};
}

// Adds whole units only while the tail still fits, so the result stays within `size` if head and
// tail do, but may fall short of it by less than a unit: "ls;" at 4,000 gives 1,333 units, 3,999
// characters. The unit must not be empty, or the loop would not end.
std::string repeat_to(std::string_view head, std::string_view unit, std::size_t size,
                      std::string_view tail = "") {
  std::string s(head);
  while (s.size() + unit.size() + tail.size() <= size) s += unit;
  return s += tail;
}

}  // namespace

int main() {
  const auto lines = realistic_lines(tevask::bench::sized(100000, 2000));
  // Comparing the parity turns the count into the bool per_line adds up, so the pass has a result
  // that is used.
  auto one_pass = [](const std::string& s) { return text::char_count(s) % 2 == 0; };
  auto classify = [](const std::string& s) { return policy::is_delicate_command(s); };
  const int rounds = tevask::bench::sized(5, 1);
  Figures base = per_line(lines, rounds, one_pass);
  Figures real = per_line(lines, rounds, classify);
  tevask::bench::check(real.delicate > 0 && real.delicate < lines.size(),
                       "every line, or none, was classified delicate");
  std::printf("risk classification, %zu realistic lines (%zu delicate)\n", lines.size(),
              real.delicate);
  std::printf("  classify            %8.3f us/line\n", real.us_per_line);
  std::printf("  one UTF-8 pass      %8.3f us/line\n", base.us_per_line);
  std::printf("  ratio               %8.1fx\n\n", real.us_per_line / base.us_per_line);

  // `make` is a plain function pointer, so the lambdas in the table must not capture anything.
  struct Kind {
    const char* name;
    std::string (*make)(std::size_t);
  };
  const Kind kinds[] = {
      {"'>' only", [](std::size_t n) { return std::string(n, '>'); }},
      {"'> /dev/null' repeated", [](std::size_t n) { return repeat_to("ls", " >/dev/null", n); }},
      {"double quotes", [](std::size_t n) { return repeat_to("echo ", "\"", n); }},
      {"mixed quotes", [](std::size_t n) { return repeat_to("echo ", "'\"", n); }},
      {"short options", [](std::size_t n) { return repeat_to("git", " -c a", n, " status"); }},
      {"one option cluster", [](std::size_t n) { return repeat_to("ls -", "l", n); }},
      {"wrappers", [](std::size_t n) { return repeat_to("", "env nice time ", n, "ls"); }},
      {"find targets", [](std::size_t n) { return repeat_to("find .", " -exec", n, " ls {} +"); }},
      {"nested braces",
       [](std::size_t n) { return std::string(n / 2, '{') + std::string(n / 2, '}'); }},
      {"separators", [](std::size_t n) { return repeat_to("", "ls;", n); }},
  };
  std::printf("adversarial lines          4,000 chars  16,000 chars  64,000 chars  x4    x16\n");
  for (const auto& kind : kinds) {
    // The copies shrink as the lines grow, so each of the three sets holds about the same text:
    // 400 x 4,000 = 100 x 16,000 = 25 x 64,000 = 1.6 million characters. The divisor is 1, or 25
    // for the small run, which leaves 16, 4 and 1 lines; anything above 25 would empty the last
    // set and per_line would divide by zero.
    const std::size_t n = tevask::bench::sized(1, 25);
    std::vector<std::string> a(400 / n, kind.make(4000)), b(100 / n, kind.make(16000)),
        c(25 / n, kind.make(64000));
    const int r = tevask::bench::sized(9, 1);
    Figures fa = per_line(a, r, classify), fb = per_line(b, r, classify),
            fc = per_line(c, r, classify);
    // Both ratios are per line: linear time shows about 4 and 16, quadratic time about 16 and 256.
    std::printf("  %-24s %8.1f us  %9.1f us  %9.1f us  %4.2f  %5.2f\n", kind.name, fa.us_per_line,
                fb.us_per_line, fc.us_per_line, fb.us_per_line / fa.us_per_line,
                fc.us_per_line / fa.us_per_line);
  }
  return 0;
}
