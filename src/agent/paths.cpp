#include "agent/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "ai/http.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::agent {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 20> kPrivateEquals{
    ".ssh", ".git", ".aws", ".npmrc", ".netrc", ".gnupg", "id_rsa", "id_ed25519", "credentials",
    "secrets.json", "credentials.json",
    // The secret files of a Linux home.
    "id_ecdsa", "id_dsa", ".git-credentials", ".pgpass", ".kube", ".docker", ".password-store",
    ".bash_history", ".zsh_history"};
constexpr std::array<std::string_view, 4> kPrivateSuffixes{".pem", ".key", ".pfx", ".p12"};

// Secret folders named by more than one component, compared as consecutive lowered components.
const std::vector<std::vector<std::string_view>>& private_sequences() {
  static const std::vector<std::vector<std::string_view>> sequences{
      {".local", "share", "keyrings"},
      {".config", "gh"},
  };
  return sequences;
}

std::string lowered(std::string_view name) {
  bool ascii = std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? text::ascii_lower(name) : text::to_lower(name);
}

std::string why(int err) {
  return std::strerror(err);
}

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

// Opens each component of `relative` below `start` as a folder, refusing links: what was
// checked by name is what gets opened, or nothing is.
Result<host::Fd> walk(int start, const fs::path& relative) {
  host::Fd cur(::dup(start));
  if (!cur) return fail(why(errno));
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    host::Fd next(
        ::openat(cur.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(why(errno));
    cur = std::move(next);
  }
  return cur;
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
  }
  return false;
}

bool is_private_name(std::string_view name) {
  if (name.size() < 4) return false;
  if (name.starts_with(".env")) return true;
  if (std::find(kPrivateEquals.begin(), kPrivateEquals.end(), name) != kPrivateEquals.end())
    return true;
  return std::any_of(kPrivateSuffixes.begin(), kPrivateSuffixes.end(),
                     [&](std::string_view s) { return name.ends_with(s); });
}

bool is_private_path(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    parts.push_back(lowered(part.native()));
    if (is_private_name(parts.back())) return true;
    for (const auto& seq : private_sequences()) {
      if (parts.size() < seq.size()) continue;
      if (std::equal(seq.begin(), seq.end(), parts.end() - static_cast<long>(seq.size())))
        return true;
    }
  }
  return false;
}

bool is_private_child(const fs::path& parent, std::string_view name) {
  const std::string low = lowered(name);
  if (is_private_name(low)) return true;
  for (const auto& seq : private_sequences())
    if (seq.back() == low) return is_private_path(parent / name);
  return false;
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
  host::Fd top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return refused();
  auto dir = walk(top.get(), parent.relative_path());
  if (!dir) return refused();
  out.dir = std::move(*dir);

  // 6. An existing target must not be a link. Any other existing entry is its own canonical
  // form, already tested above.
  struct stat st {};
  if (::fstatat(out.dir.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return refused();
  return out;
}

Result<std::string> read_text_file_at(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return fail(std::string(kNotRegularFile));
  // O_NONBLOCK: a pipe put in the file's place since must not stall the worker on its open.
  host::Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(why(errno));
  return read_text_fd(fd.get());
}

Result<std::string> read_text_fd(int fd, bool skip_large) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(why(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegularFile));
  if (skip_large && static_cast<std::size_t>(st.st_size) > kMaxTextBytes)
    return fail(std::string(kBinaryOrTooLarge));

  constexpr std::size_t kCap = kMaxTextBytes + 1;
  std::string out;
  out.resize(std::min<std::size_t>(kCap, static_cast<std::size_t>(st.st_size) + 1));
  std::size_t have = 0;
  while (have < kCap) {
    if (have == out.size()) out.resize(std::min(kCap, out.size() * 2));
    auto n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(why(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  if (!utf8::is_valid(out)) return fail(std::string(kNotUtf8));
  if (out.size() > kMaxTextBytes || out.find('\0') != std::string::npos)
    return fail(std::string(kBinaryOrTooLarge));
  return out;
}

Result<std::string> read_text_file_limited(const AgentPath& path) {
  return read_text_file_at(path.dir.get(), path.name.c_str());
}

Result<std::string> read_text_file_limited(const fs::path& path) {
  auto parent = path.parent_path();
  host::Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(std::string(kNotRegularFile));
  return read_text_file_at(dir.get(), path.filename().c_str());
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
