// The rules that keep the agent's file tools inside the active folder and away from secrets, and
// the one limited reader of text files they share with the agent step.
//
// Confinement does not trust a path twice: after the path rules pass, the folder that holds the
// target is opened by walking its canonical components one by one from the active folder, never
// following a link, and every later open is made relative to that descriptor. A folder swapped
// for a link after the check therefore ends in a refusal, never in a read or write elsewhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "host/dir.hpp"
#include "policy/private_paths.hpp"

namespace tevask::agent {

inline constexpr std::string_view kPathRefused = "Ruta privada o fuera de la carpeta activa.";
inline constexpr std::string_view kNotRegularFile = "No es un archivo normal.";
inline constexpr std::string_view kBinaryOrTooLarge = "Archivo binario o demasiado grande.";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The largest text the file tools accept; one byte more is read to tell a larger file apart.
inline constexpr std::size_t kMaxTextBytes = 2'000'000;

// Whether a name holds a C0 or C1 control, DEL, a line or paragraph separator, a direction control
// or bytes that are not UTF-8: no file the user meant is named so, a line feed in a name could
// forge lines of a tool's answer and a direction control could make it read as another.
[[nodiscard]] bool has_control_chars(std::string_view s);

// The private names, shared with the risk rule of command lines.
using policy::is_private_child;
using policy::is_private_name;
using policy::is_private_path;

// A target inside the active folder, with the folder that holds it open.
struct AgentPath {
  std::filesystem::path full;  // the canonical folder that holds it, joined with its name
  host::Dir dir;               // that folder, reached without following any link
  std::string name;            // the final name
};

// The target of `relative` (a path the model wrote) inside `folder`, or kPathRefused. The
// holding folder must exist; the target itself need not.
[[nodiscard]] Result<AgentPath> resolve_agent_path(const std::filesystem::path& folder,
                                                   std::string_view relative);

// Whether the target is a regular file with more than one link: another name of it may lie
// anywhere on the same file system.
[[nodiscard]] bool has_other_links(const AgentPath& path);

// The text of a regular file of at most kMaxTextBytes that is UTF-8 and holds no NUL, or the
// error text. Never reads more than kMaxTextBytes + 1 bytes, never follows a link in place of
// the name, and never waits on a pipe or device put where a file was.
[[nodiscard]] Result<std::string> read_text_file_limited(const AgentPath& path);
[[nodiscard]] Result<std::string> read_text_file_at(const host::Dir& dir, const char* name);
// The same on a descriptor already open; `skip_large`: a file the size of which is over the
// limit is refused before anything is read (a search passes over it either way).
[[nodiscard]] Result<std::string> read_text_fd(const host::Fd& fd, bool skip_large = false);
// For a path resolved by `resolve_agent_path` whose descriptor the caller no longer holds.
[[nodiscard]] Result<std::string> read_text_file_limited(const std::filesystem::path& path);

// The first `n` characters and "…" when the text has more than `n`; `n` = 0 cuts nothing.
[[nodiscard]] std::string truncate_chars(std::string_view text, std::size_t n);

// A test seam: called at moments where another program could change the tree, so a test can do
// exactly that. Honoured only by builds with test hooks.
enum class Moment {
  Canonicalised,  // the path rules passed; the holding folder is not open yet
  BeforeRecheck,  // an edit wrote its temporary file and is about to read the target again
  SearchEntry,    // a search is about to count one more entry against its limits
};
void set_moment_hook(std::function<void(Moment)> hook);
void reach_moment(Moment moment);

// A test seam beside it: the clock the search's time rules read, so a test moves time itself
// instead of sleeping through it. The steady clock unless a build with test hooks set one.
void set_clock_hook(std::function<std::chrono::steady_clock::time_point()> now);
[[nodiscard]] std::chrono::steady_clock::time_point clock_now();

}  // namespace tevask::agent
