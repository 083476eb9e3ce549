#include "agent/paths.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "ai/http.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::agent {
namespace fs = std::filesystem;

namespace {

// Whether `p` is `base` or lies inside it. Both are canonical, so comparing whole components
// is enough.
bool inside(const fs::path& base, const fs::path& p) {
  auto i = p.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++i) {
    if (b->empty()) continue;  // a trailing separator of the root
    if (i == p.end() || *i != *b) return false;
  }
  return true;
}

std::mutex hook_mutex;
std::function<void(Moment)> moment_hook;
// Read without the lock first: a search reaches a moment per entry.
std::atomic<bool> hook_set{false};
std::function<std::chrono::steady_clock::time_point()> clock_hook;
std::atomic<bool> clock_set{false};

}  // namespace

bool has_control_chars(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    char32_t c = utf8::next(s, pos);
    if (c == utf8::kInvalidByte) return true;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    // Direction controls reorder how the name reads while the person decides on it.
    if (c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return true;
  }
  return false;
}

bool has_other_links(const AgentPath& path) {
  auto st = path.dir.stat(path.name.c_str());
  return st && st->type == host::EntryType::File && st->links > 1;
}

Result<AgentPath> resolve_agent_path(const fs::path& folder, std::string_view relative) {
  auto refused = [] { return fail(std::string(kPathRefused)); };
  // 1. Text rules, control characters among them.
  if (relative.empty() || relative.find('\0') != std::string_view::npos ||
      relative.find(':') != std::string_view::npos || has_control_chars(relative))
    return refused();
  const fs::path rel(relative);
  if (is_private_path(rel)) return refused();

  // 2. Only plain names and "." below the folder.
  std::vector<fs::path> names;
  for (const auto& part : rel) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.has_root_directory() || part.has_root_name()) return refused();
    names.push_back(part);
  }
  if (rel.has_root_directory()) return refused();

  // 3. The folder itself, with its links resolved.
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec || is_private_path(root)) return refused();

  // 4. The folder that would hold the file must exist; the path must end in a name.
  if (names.empty()) return refused();
  fs::path parent_rel;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) parent_rel /= names[i];
  const fs::path parent = fs::canonical(root / parent_rel, ec);
  if (ec) return refused();

  // 5. Inside the folder, not private, not a link. The whole path is tested, so a secret
  // folder spelled across the folder's own name and the part below it counts too.
  if (!inside(root, parent)) return refused();
  AgentPath out;
  out.name = names.back().native();
  out.full = parent / out.name;
  if (is_private_path(out.full)) return refused();

  reach_moment(Moment::Canonicalised);
  // The canonical paths held no link a moment ago; one found now was put there since. The walk
  // starts at "/" so a link put above the folder is caught as well.
  auto top = host::Dir::open("/");
  if (!top) return refused();
  auto dir = top->open_path(parent.relative_path());
  if (!dir) return refused();
  out.dir = std::move(*dir);

  // 6. An existing target must not be a link. Any other existing entry is its own canonical
  // form, already tested above.
  if (auto st = out.dir.stat(out.name.c_str()); st && st->type == host::EntryType::Link)
    return refused();
  return out;
}

Result<std::string> read_text_file_at(const host::Dir& dir, const char* name) {
  auto st = dir.stat(name);
  if (!st || st->type != host::EntryType::File) return fail(std::string(kNotRegularFile));
  auto fd = dir.open_for_reading(name);
  if (!fd) return fail(fd.error().message());
  return read_text_fd(*fd);
}

Result<std::string> read_text_fd(const host::Fd& fd, bool skip_large) {
  auto st = host::stat_fd(fd);
  if (!st) return fail(st.error().message());
  if (st->type != host::EntryType::File) return fail(std::string(kNotRegularFile));
  if (skip_large && st->size > kMaxTextBytes) return fail(std::string(kBinaryOrTooLarge));

  constexpr std::size_t kCap = kMaxTextBytes + 1;
  std::string out;
  out.resize(std::min<std::size_t>(kCap, static_cast<std::size_t>(st->size) + 1));
  std::size_t have = 0;
  while (have < kCap) {
    if (have == out.size()) out.resize(std::min(kCap, out.size() * 2));
    auto n = host::read_some(fd.get(), std::span(out).subspan(have));
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) break;
    have += *n;
  }
  out.resize(have);
  if (!utf8::is_valid(out)) return fail(std::string(kNotUtf8));
  if (out.size() > kMaxTextBytes || out.find('\0') != std::string::npos)
    return fail(std::string(kBinaryOrTooLarge));
  return out;
}

Result<std::string> read_text_file_limited(const AgentPath& path) {
  return read_text_file_at(path.dir, path.name.c_str());
}

Result<std::string> read_text_file_limited(const fs::path& path) {
  auto dir = host::Dir::open(path.parent_path());
  if (!dir) return fail(std::string(kNotRegularFile));
  return read_text_file_at(*dir, path.filename().c_str());
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  if (n == 0) return std::string(text);
  return ai::truncate_chars(text, n);
}

void set_moment_hook(std::function<void(Moment)> hook) {
  std::lock_guard lock(hook_mutex);
  hook_set = static_cast<bool>(hook);
  moment_hook = std::move(hook);
}

void set_clock_hook(std::function<std::chrono::steady_clock::time_point()> now) {
  std::lock_guard lock(hook_mutex);
  clock_set = static_cast<bool>(now);
  clock_hook = std::move(now);
}

std::chrono::steady_clock::time_point clock_now() {
#ifdef TEVASK_TEST_HOOKS
  if (clock_set.load(std::memory_order_relaxed)) {
    std::function<std::chrono::steady_clock::time_point()> now;
    {
      std::lock_guard lock(hook_mutex);
      now = clock_hook;
    }
    if (now) return now();
  }
#endif
  return std::chrono::steady_clock::now();
}

void reach_moment([[maybe_unused]] Moment moment) {
#ifdef TEVASK_TEST_HOOKS
  if (!hook_set.load(std::memory_order_relaxed)) return;
  std::function<void(Moment)> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = moment_hook;
  }
  // Called outside the lock: the hook changes files.
  if (hook) hook(moment);
#endif
}

}  // namespace tevask::agent
