#include "policy/private_paths.hpp"

#include <algorithm>
#include <array>
#include <string>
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
     ".psql_history", ".sqlite_history", ".rediscli_history", ".pypirc", ".vault-token", ".s3cfg",
     ".my.cnf", ".azure", ".boto", ".oci", ".terraformrc", "credentials.toml",
     "credentials.tfrc.json", ".mozilla", ".thunderbird"});
constexpr auto kPrivateSuffixes = std::to_array<std::string_view>({".pem", ".key", ".pfx", ".p12"});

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
  // Every line a command classifier reads tests each of its words here.
  static const std::unordered_set<std::string_view> equals(kPrivateEquals.begin(),
                                                           kPrivateEquals.end());
  if (equals.contains(name)) return true;
  return std::any_of(kPrivateSuffixes.begin(), kPrivateSuffixes.end(),
                     [&](std::string_view s) { return name.ends_with(s); });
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
    for (const auto& seq : private_sequences()) {
      if (seq.back() != part || seen < seq.size()) continue;
      if (std::equal(seq.begin(), seq.end(), last.end() - static_cast<long>(seq.size())))
        return true;
    }
  }
  return false;
}

bool is_private_child(const std::filesystem::path& parent, std::string_view name) {
  const std::string low = lowered(name);
  if (is_private_name(low)) return true;
  for (const auto& seq : private_sequences())
    if (seq.back() == low) return is_private_path(parent / name);
  return false;
}

}  // namespace tevask::policy
