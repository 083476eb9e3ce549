#include "policy/private_paths.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/text.hpp"

namespace tevask::policy {
namespace {

constexpr auto kPrivateEquals = std::to_array<std::string_view>(
    {".ssh", ".git", ".aws", ".npmrc", ".netrc", ".gnupg", "id_rsa", "id_ed25519", "credentials",
     "secrets.json", "credentials.json",
     // The secret files of a Linux home: keys, tokens and the credentials of package registries
     // and clouds, and the histories of shells and interpreters, where passwords get typed.
     "id_ecdsa", "id_dsa", ".git-credentials", ".pgpass", ".kube", ".docker", ".password-store",
     ".bash_history", ".zsh_history", ".python_history", ".node_repl_history", ".mysql_history",
     ".psql_history", ".sqlite_history", ".rediscli_history", ".zhistory", ".histfile",
     ".sh_history", ".ksh_history", "fish_history", ".irb_history", ".pry_history", ".lesshst",
     ".viminfo", ".pypirc", ".vault-token", ".s3cfg", ".my.cnf", ".azure", ".boto", ".oci",
     ".terraformrc", "credentials.toml", "credentials.tfrc.json", ".mozilla", ".thunderbird",
     "settings-security.xml", ".htpasswd",
     // Deployments' state and secrets, kept in plain text.
     "terraform.tfstate", "terraform.tfstate.backup", "secrets.yaml", "secrets.yml",
     // A process's environment (/proc/self/environ), with the tokens exported into it.
     "environ"});
constexpr auto kPrivateSuffixes = std::to_array<std::string_view>({".pem", ".key", ".pfx", ".p12"});

constexpr auto kPrivateFirstLetters = [] {
  std::array<bool, 256> letters{};
  for (std::string_view name : kPrivateEquals) letters[static_cast<unsigned char>(name[0])] = true;
  return letters;
}();

// Secret folders and files named by more than one component, compared as consecutive lowered
// components.
const std::vector<std::vector<std::string_view>>& private_sequences() {
  static const std::vector<std::vector<std::string_view>> sequences{
      {".local", "share", "keyrings"},
      {".config", "gh"},
      {".config", "gcloud"},
      {".config", "rclone"},
      {".config", "hub"},
      {".config", "op"},
      {".config", "doctl"},
      {".config", "google-chrome"},
      {".config", "chromium"},
      {".config", "composer", "auth.json"},
      {".composer", "auth.json"},
      {".m2", "settings.xml"},
      {".gradle", "gradle.properties"},
      {"containers", "auth.json"},
      {".subversion", "auth"},
      {"etc", "shadow"},
      {"etc", "gshadow"},
  };
  return sequences;
}

std::string lowered(std::string_view name) {
  bool ascii = std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? text::ascii_lower(name) : text::to_lower(name);
}

}  // namespace

bool is_private_name(std::string_view name) {
  if (name.size() < 4) return false;
  if (name.starts_with(".env")) return true;
  if (std::any_of(kPrivateSuffixes.begin(), kPrivateSuffixes.end(),
                  [&](std::string_view s) { return name.ends_with(s); }))
    return true;
  // Every line a command classifier reads tests each of its words here; most start with a
  // letter no private name starts with, and are not looked up.
  if (!kPrivateFirstLetters[static_cast<unsigned char>(name[0])]) return false;
  static const std::unordered_set<std::string_view> equals(kPrivateEquals.begin(),
                                                           kPrivateEquals.end());
  return equals.contains(name);
}

bool is_private_path(const std::filesystem::path& path) {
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

bool is_private_text(std::string_view path) {
  // The last components, for the names that take more than one.
  std::array<std::string_view, 3> last{};
  std::size_t seen = 0;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    if (is_private_name(part)) return true;
    last = {last[1], last[2], part};
    ++seen;
    if (seen < 2) continue;  // every sequence has two components or more
    for (const auto& seq : private_sequences()) {
      if (seq.back() != part || seen < seq.size()) continue;
      if (std::equal(seq.begin(), seq.end(), last.end() - static_cast<long>(seq.size())))
        return true;
    }
  }
  return false;
}

bool names_private_file(std::string_view word) {
  if (word.size() < 4) return false;
  thread_local std::string buffer;  // one per thread: a long line has many words
  buffer = lowered(word);
  for (char& c : buffer)
    if (c == '=' || c == ':' || c == '@' || c == ',') c = '/';
  return is_private_text(buffer);
}

namespace {

bool has_pattern(std::string_view s) {
  return s.find_first_of("*?[") != std::string_view::npos;
}

// Names a private-file rule takes, for a pattern that is not expanded: the names themselves,
// the parts of the longer ones, and one of each form the prefix and suffix rules take.
bool pattern_matches_private(const std::string& pattern) {
  static const std::vector<std::string> samples = [] {
    std::vector<std::string> all(kPrivateEquals.begin(), kPrivateEquals.end());
    for (const auto& seq : private_sequences()) all.insert(all.end(), seq.begin(), seq.end());
    all.insert(all.end(), {".env", ".env.local"});
    for (std::string_view suffix : kPrivateSuffixes) all.push_back("x" + std::string(suffix));
    return all;
  }();
  for (const auto& name : samples)
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD | FNM_CASEFOLD) == 0) return true;
  return false;
}

bool any_component_matches_private(std::string_view pattern) {
  std::size_t at = 0;
  while (at <= pattern.size()) {
    std::size_t end = pattern.find('/', at);
    if (end == std::string_view::npos) end = pattern.size();
    const std::string part(pattern.substr(at, end - at));
    // Only a pattern that names something past its wildcards aims at a file; "*" alone is
    // every file of a folder the line does not know, as in "du -sh *".
    const bool aimed = part.find_first_not_of("*?") != std::string::npos;
    if (has_pattern(part) && aimed && pattern_matches_private(part)) return true;
    at = end + 1;
  }
  return false;
}

// Expands `pattern` component by component under `base` as bash does, and tells whether one
// of the paths it gives is private; `budget` counts the entries looked at.
bool expansion_names_private(const std::filesystem::path& base, std::string_view shown,
                             std::string_view rest, int& budget) {
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return false;
  const auto slash = rest.find('/');
  const std::string part(rest.substr(0, slash));
  const std::string_view after =
      slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::string prefix(shown);
  if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
  if (!has_pattern(part)) return expansion_names_private(base / part, prefix + part, after, budget);
  std::error_code ec;
  if (part == "**") {
    // With globstar, any depth of folders whose names do not start with a dot.
    if (expansion_names_private(base, shown, after, budget)) return true;
    std::filesystem::directory_iterator dirs(base.empty() ? "." : base, ec), none;
    if (ec) return false;
    for (; dirs != none; dirs.increment(ec)) {
      if (ec || --budget < 0) return true;
      const std::string name = dirs->path().filename().string();
      if (name.starts_with('.') || !dirs->is_directory(ec)) continue;
      if (names_private_file(prefix + name)) return true;
      if (expansion_names_private(base / name, prefix + name, "/**" + std::string(after), budget))
        return true;
    }
    return false;
  }
  std::filesystem::directory_iterator it(base.empty() ? "." : base, ec), end;
  if (ec) return false;  // nothing there for the pattern to match: bash keeps the word
  std::vector<std::string> names{".", ".."};
  for (; it != end; it.increment(ec)) {
    if (ec || --budget < 0) return true;
    names.push_back(it->path().filename().string());
  }
  for (const auto& name : names) {
    if (fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    const std::string path = prefix + name;
    if (names_private_file(path)) return true;
    if (!after.empty() && expansion_names_private(base / name, path, after, budget)) return true;
  }
  return false;
}

}  // namespace

bool pattern_may_name_private(const std::filesystem::path& folder, std::string_view pattern) {
  if (!has_pattern(pattern)) return false;
  const bool absolute = pattern.starts_with('/');
  if ((folder.empty() && !absolute) || pattern.find('$') != std::string_view::npos ||
      pattern.starts_with('~'))
    return any_component_matches_private(pattern);
  int budget = 20000;
  return expansion_names_private(absolute ? std::filesystem::path("/") : folder,
                                 absolute ? "/" : "", pattern, budget);
}

bool is_private_child(const std::filesystem::path& parent, std::string_view name) {
  const std::string low = lowered(name);
  if (is_private_name(low)) return true;
  for (const auto& seq : private_sequences())
    if (seq.back() == low) return is_private_path(parent / name);
  return false;
}

}  // namespace tevask::policy
