/*
 * Answers an agent's requests to look at the disk: the start of a file, the names in a folder, or
 * folders found by name. read_folder_observation returns a label and an observation, and problems
 * come back as text in parentheses instead of errors, so the model reads them like any other
 * result. Views and listings are held inside the working folder by resolve_in_folder, while the
 * name search walks the wider disk and returns paths with project markers. perform_read_request
 * runs one request for an activity, redacts and stores the observation, then starts the next agent
 * step.
 */
#include "engine/agent/folder_reads.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <span>
#include <unordered_set>

#include "agent/paths.hpp"
#include "app/state.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"
#include "secrets/redact.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using activities::ReadTool;
using Clock = std::chrono::steady_clock;

// 20 MiB, from 20 × 1,048,576. A file known to be larger is not opened, although only its first 64
// KiB would be read.
constexpr std::uint64_t kViewMaxFile = 20'971'520;
constexpr std::size_t kViewBytes = 65'536;
// The tighter of the line and character limits decides: 60 lines of 100 characters make 6,059 with
// their line breaks, so the cut falls at 4,000.
constexpr std::size_t kViewLines = 60;
constexpr std::size_t kViewChars = 4000;
constexpr std::size_t kListLines = 200;

constexpr std::string_view kNoFile = "(ese archivo no existe dentro de la carpeta activa)";
constexpr std::string_view kNoFolder = "(esa carpeta no existe dentro de la carpeta activa)";

bool is_private(const fs::path& p) {
  return agent::is_private_path(p);
}

std::string view_file(const fs::path& file) {
  // A failed stat is not reported here; it falls through to the open, whose own error is shown if
  // that fails too.
  if (auto st = host::stat_path(file, host::Links::Follow);
      st && st->type == host::EntryType::File && st->size > kViewMaxFile)
    return "(archivo de " + platform::format_size(st->size) + ": demasiado grande para mirarlo)";
  auto fd = host::open_for_reading(file);
  if (!fd) return "(no se pudo leer el archivo: " + fd.error().message() + ")";
  std::string bytes(kViewBytes, '\0');
  std::size_t got = 0;
  // One read may return fewer bytes than asked, so the loop goes on until the buffer is full or a
  // read gives 0, the end of the file.
  while (got < bytes.size()) {
    auto n = host::read_some(fd->get(), std::span(bytes).subspan(got));
    if (!n) return "(no se pudo leer el archivo: " + n.error() + ")";
    if (*n == 0) break;
    got += *n;
  }
  // The buffer began as zero bytes, so it must shrink to what was read before the binary test; a
  // 10-byte text would otherwise look binary.
  bytes.resize(got);
  if (bytes.find('\0') != std::string::npos) return "(archivo binario: no se muestra su contenido)";
  // The byte limit can cut a character in half, so the text is made valid before it is split into
  // lines and counted in characters.
  std::string text = utf8::make_valid(bytes);
  std::string out;
  std::size_t lines = 0;
  std::string_view rest = text;
  while (lines < kViewLines && !rest.empty()) {
    auto lf = rest.find('\n');
    auto line = rest.substr(0, lf);
    // Only a carriage return just before a line feed is dropped: "a\r\nb" gives "a" and "b", while
    // one inside a line stays.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (lines > 0) out += '\n';
    out += line;
    ++lines;
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return std::string(text::first_chars(out, kViewChars));
}

// "*" any run, "?" one character, everything else itself; on lower-cased code points.
bool glob_match(std::u32string_view name, std::u32string_view pattern) {
  // star and mark remember the last "*" and how far into the name its run reaches. On a mismatch
  // the run grows by one character and matching resumes after the star. Going back to the last
  // star alone is enough, so no recursion is needed.
  std::size_t n = 0, p = 0, star = std::u32string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      mark = n;
    } else if (star != std::u32string_view::npos) {
      // With "ab.c" against "*.c", "a" and "b" each fail against ".", so mark goes from 0 to 1 to
      // 2, and from there the rest matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // Stars left at the end match an empty run; anything else left in the pattern means the name was
  // too short.
  return p == pattern.size();
}

// Text that does not decode becomes empty, and an empty name matches only an empty pattern or one
// made of stars.
std::u32string lowered_points(std::string_view s) {
  return utf8::code_points(text::to_lower(s)).value_or(std::u32string());
}

std::string list_folder(const fs::path& dir, const std::optional<std::string>& pattern) {
  struct Entry {
    std::string name;
    std::string lower;
    bool is_dir;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  std::u32string pat = pattern ? lowered_points(*pattern) : std::u32string();
  auto listing = host::Dir::open(dir);
  if (!listing) return "(ningún archivo)";
  while (true) {
    auto entry = listing->next();
    // A read error ends the loop just as the end of the folder does, and the entries gathered so
    // far are still shown.
    if (!entry || !*entry) break;
    std::string name = (*entry)->name;
    if (name.starts_with('.')) continue;
    if (pattern && !glob_match(lowered_points(name), pat)) continue;
    auto st = listing->stat(name.c_str());
    // An entry that cannot be examined, for example one deleted since it was listed, is left out
    // of the total as well.
    if (!st) continue;
    bool is_dir = st->type == host::EntryType::Directory;
    std::uint64_t size = 0;
    // A link counts by the file it leads to.
    if (st->type == host::EntryType::File) {
      size = st->size;
    } else if (st->type == host::EntryType::Link) {
      if (auto target = host::stat_path(dir / name, host::Links::Follow);
          target && target->type == host::EntryType::File)
        size = target->size;
    }
    entries.push_back({name, text::to_lower(name), is_dir, size});
  }
  if (entries.empty()) return "(ningún archivo)";
  // Folders come first, then names in order without regard to case; names equal in lower case keep
  // the order of the listing.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.lower < b.lower;
  });
  std::string out = std::to_string(entries.size()) + " elementos:";
  // The heading counts all the entries although the lines stop at 200: 250 entries give 200 lines
  // and then "… y 50 más".
  for (std::size_t i = 0; i < entries.size() && i < kListLines; ++i) {
    const auto& e = entries[i];
    out += '\n';
    out += e.is_dir ? e.name + "/" : e.name + " (" + platform::format_size(e.size) + ")";
  }
  if (entries.size() > kListLines)
    out += "\n… y " + std::to_string(entries.size() - kListLines) + " más";
  return out;
}

// Folders the search never enters: the kernel's views, and file systems whose listing may
// hang on a network or on a user-space server.
bool is_system_path(const std::string& path) {
  // The slash test compares whole names: "/proc/1" lies inside "/proc", but "/process" does not.
  for (std::string_view root : {"/proc", "/sys", "/dev", "/run"})
    if (path == root || (path.starts_with(root) && path[root.size()] == '/')) return true;
  return false;
}

// The comparison is exact, so the caller must pass the name already lower-cased.
bool skipped_name(std::string_view lower) {
  static constexpr std::array<std::string_view, 16> kSkipped = {"tmp",
                                                                "dist",
                                                                "venv",
                                                                "temp",
                                                                "build",
                                                                "target",
                                                                "vendor",
                                                                "appdata",
                                                                "library",
                                                                "windows",
                                                                "__pycache__",
                                                                "programdata",
                                                                "node_modules",
                                                                "program files",
                                                                "program files (x86)",
                                                                "system volume information"};
  return std::find(kSkipped.begin(), kSkipped.end(), lower) != kSkipped.end();
}

std::string markers(const fs::path& dir) {
  auto file = [&](const char* n) { return host::is_regular_file((dir / n).string()); };
  std::vector<std::string> m;
  // In a plain clone .git is a folder and in a linked worktree it is a file, so it is probed
  // without asking for a regular file.
  if (host::probe((dir / ".git").string(), host::Links::Follow)) m.emplace_back("Git");
  if (file("package.json")) m.emplace_back("Node");
  if (file("Cargo.toml")) m.emplace_back("Rust");
  if (file("pyproject.toml") || file("requirements.txt") || file("manage.py"))
    m.emplace_back("Python");
  if (file("composer.json")) m.emplace_back("PHP");
  if (m.empty()) return {};
  std::string out = "  (";
  for (std::size_t i = 0; i < m.size(); ++i) out += (i ? ", " : "") + m[i];
  return out + ")";
}

// Searches breadth first from several roots, so folders near a root are compared before deep ones.
// The walk stops at the first limit reached, be it time, folders read or exact matches, and what
// was found until then is still returned.
std::string find_dirs(const std::string& working, const std::string& name,
                      const std::vector<std::string>& known, const FolderSearchLimits& limits) {
  std::string trimmed(text::trim(name));
  std::string none = "(no se ha encontrado ninguna carpeta llamada «" + trimmed + "»)";
  auto target = folder_search_key(name);
  // The key of a name such as "a" would be contained in a great many folder names, and a name of
  // punctuation alone has an empty key, which every name contains.
  if (target.size() < 2) return none;

  // The roots all enter at depth 0, closest to the task first: the working folder, the known ones,
  // home and then the disk root. When a limit ends the walk early, the nearer places have had
  // their turn.
  std::deque<std::pair<std::string, std::size_t>> queue;
  std::vector<std::string> roots{working};
  roots.insert(roots.end(), known.begin(), known.end());
  roots.push_back(platform::home_dir());
  roots.emplace_back("/");
  for (const auto& r : roots) {
    if (host::is_directory(r)) queue.emplace_back(r, 0);
  }

  auto start = Clock::now();
  auto out_of_time = [&] { return Clock::now() - start > limits.time; };
  std::unordered_set<std::string> seen;
  std::vector<std::string> exact, partial;
  std::size_t read = 0;
  while (!queue.empty()) {
    if (out_of_time() || read > limits.folders || exact.size() >= limits.exact) break;
    auto [folder, depth] = std::move(queue.front());
    queue.pop_front();
    // Roots overlap, since "/" contains the others. A path is read the first time it comes up; a
    // repeat is dropped without using up the folder limit.
    if (is_system_path(folder) || !seen.insert(folder).second) continue;
    ++read;
    // Links are refused here and fail the directory test below, so a cycle of links cannot keep
    // the walk going.
    auto dir = host::Dir::open(folder, host::Links::Refuse);
    // A network or user-space file system may hang its listing.
    if (!dir || dir->remote()) continue;
    // The limit holds inside a long listing too.
    while (true) {
      auto entry = dir->next();
      if (!entry || !*entry) break;
      // This leaves only the current listing; the same test at the top of the outer loop then ends
      // the walk.
      if (out_of_time()) break;
      std::string_view entry_name = (*entry)->name;
      if (entry_name.starts_with('.') || entry_name.starts_with('$')) continue;
      bool is_dir = (*entry)->type == host::EntryType::Directory;
      // Some file systems do not give the type while listing, so the extra stat is spent only on
      // those entries.
      if ((*entry)->type == host::EntryType::Unknown) {
        auto st = dir->stat((*entry)->name);
        is_dir = st && st->type == host::EntryType::Directory;
      }
      if (!is_dir || skipped_name(text::to_lower(entry_name))) continue;
      // The root already ends in a slash; joined like the others it would give "//home".
      std::string full =
          folder == "/" ? "/" + std::string(entry_name) : folder + "/" + std::string(entry_name);
      // Names are compared as keys, so a search for "Mis Fotos" takes "mis-fotos" as exact and
      // "mis-fotos-2024" as partial.
      auto key = folder_search_key(entry_name);
      if (key == target)
        exact.push_back(full);
      else if (key.find(target) != std::string::npos && partial.size() < limits.partial)
        partial.push_back(full);
      // full is moved away here, after the matches have taken their copies. With a depth limit of
      // 2, a folder at depth 2 is still read and its children compared, but they are not queued.
      if (depth < limits.depth) queue.emplace_back(std::move(full), depth + 1);
    }
  }

  std::vector<std::string> results;
  for (const auto& e : exact)
    if (results.size() < limits.results) results.push_back(e);
  // Partial matches only fill the places left over: with a limit of 8 results and 3 exact ones, at
  // most 5 are added.
  for (const auto& p : partial)
    if (results.size() < limits.results &&
        std::none_of(results.begin(), results.end(),
                     [&](const std::string& r) { return fs::path(r) == fs::path(p); }))
      results.push_back(p);
  if (results.empty()) return none;
  std::string out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i) out += '\n';
    // Markers are looked up for the final results only, since each folder costs several file
    // checks.
    out += results[i] + markers(results[i]);
  }
  return out;
}

// The same folder may appear more than once in the result; find_dirs reads a repeated path only
// once.
std::vector<std::string> known_folders(const settings::Settings& s) {
  std::vector<std::string> out;
  for (const auto& [key, meta] : s.folder_meta)
    if (meta.dir) out.push_back(*meta.dir);
  out.insert(out.end(), s.favorites.begin(), s.favorites.end());
  out.insert(out.end(), s.recent_dirs.begin(), s.recent_dirs.end());
  return out;
}

}  // namespace

// Failure is told by how the text begins, so these prefixes and the messages above must change
// together. An empty listing, a file too large to view and a search without results count as
// successful reads.
bool is_failed_read(std::string_view o) {
  return o.starts_with("(no se pudo") || o.starts_with("(ese archivo") ||
         o.starts_with("(esa carpeta") || o.starts_with("(archivo binario");
}

std::optional<fs::path> resolve_in_folder(const std::string& working, std::string_view path) {
  // Leading slashes are dropped, so "/src" means src inside the working folder. Joined as it
  // stands, an absolute path would replace the working folder altogether.
  auto rest = text::trim(path);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  fs::path candidate = rest.empty() || rest == "." ? fs::path(working) : fs::path(working) / rest;
  std::error_code ec;
  auto base = fs::canonical(working, ec);
  if (ec) return std::nullopt;
  // Links and ".." are resolved on both sides before the comparison, which would otherwise accept
  // "../other" or a link leading out. canonical also fails for a path that does not exist, so a
  // result names something that was there.
  auto full = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  auto b = base.begin();
  auto f = full.begin();
  // Compared by path component, not as text: with base /home/u/app, the path /home/u/app2 fails at
  // the last component although its text begins the same.
  for (; b != base.end(); ++b, ++f)
    if (f == full.end() || *b != *f) return std::nullopt;
  return full;
}

// Reduces a name to what a search compares: "Mis Vídeos-2" gives "misvideos2", without capitals,
// spaces, punctuation or the accents listed below. Characters outside the switch are not folded.
std::string folder_search_key(std::string_view name) {
  std::string lower = text::to_lower(name);
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    // next moves i past the character it reads, which is why the loop has no step of its own.
    char32_t c = utf8::next(lower, i);
    switch (c) {
      case U'à':
      case U'á':
      case U'ä':
        c = U'a';
        break;
      case U'è':
      case U'é':
      case U'ë':
        c = U'e';
        break;
      case U'ì':
      case U'í':
      case U'ï':
        c = U'i';
        break;
      case U'ò':
      case U'ó':
      case U'ö':
        c = U'o';
        break;
      case U'ù':
      case U'ú':
      case U'ü':
        c = U'u';
        break;
      default:
        break;
    }
    if (c == utf8::kInvalidByte) continue;
    // The range test must come first: the cast keeps only the low byte, so a wider character could
    // pass for an ASCII letter.
    bool ascii = c < 0x80 && std::isalnum(static_cast<unsigned char>(c));
    if (ascii || (c >= 0x80 && text::is_alphanumeric(c))) utf8::append(out, c);
  }
  return out;
}

std::pair<std::string, std::string> read_folder_observation(const std::string& working,
                                                            const ReadTool& tool,
                                                            const std::vector<std::string>& known,
                                                            const FolderSearchLimits& limits) {
  switch (tool.type) {
    case ReadTool::Type::View: {
      std::string label = "Principio de «" + std::string(text::trim(tool.path)) + "»";
      auto file = resolve_in_folder(working, tool.path);
      // A missing file, one outside the folder, a private one and a path that is not a regular
      // file get the same answer, so the reply does not tell which it was. Privacy is judged on
      // the resolved path, so a link counts by its target.
      if (!file || !host::is_regular_file(file->string()) || is_private(*file))
        return {label, std::string(kNoFile)};
      return {label, view_file(*file)};
    }
    case ReadTool::Type::List: {
      auto dir = text::trim(tool.dir);
      std::string place = dir.empty() || dir == "." ? "la carpeta" : "«" + std::string(dir) + "»";
      std::string label = tool.pattern ? "Nombres de los archivos " + *tool.pattern + " de " + place
                                       : "Nombres de los archivos de " + place;
      auto folder = resolve_in_folder(working, tool.dir);
      if (!folder || !host::is_directory(folder->string()) || is_private(*folder))
        return {label, std::string(kNoFolder)};
      return {label, list_folder(*folder, tool.pattern)};
    }
    case ReadTool::Type::FindDirs:
      return {"Carpetas llamadas «" + std::string(text::trim(tool.name)) + "»",
              find_dirs(working, tool.name, known, limits)};
  }
  // Reached only by a type outside the enum.
  return {};
}

void perform_read_request(const std::shared_ptr<AppState>& state, const std::string& activity_id,
                          const ReadTool& tool, ai::Provider provider, const std::string& model) {
  auto activity = state->activities->get_activity(activity_id);
  if (!activity) return;
  auto known = known_folders(state->settings->snapshot());
  auto [label, observation] = read_folder_observation(activity->working_dir(), tool, known);
  // Redaction comes before the observation is stored, so the next step finds only the redacted
  // text.
  observation = secrets::redact_secrets(observation);
  // A folder search can take a while, so a cancel is looked for before anything is written; if
  // there is one, the observation is dropped and no step follows.
  if (state->activities->activity_cancel_flag(activity_id)->load()) return;
  bool failed = is_failed_read(observation);
  (void)state->activities->update_activity(activity_id, [&](activities::Activity& a) {
    a.reads.push_back({label, !failed, observation});
    // A failed read is kept like any other, so the model learns of it, and it also raises
    // needs_check for the step that follows.
    a.agent.needs_check = failed;
    a.read_request.reset();
    a.status = activities::ActivityStatus::Interpreting;
    a.title = std::string(kReadingTitle);
  });
  // The update has already cleared the request and set the status back to Interpreting, so the
  // next step starts on an activity that holds the new observation.
  state->engine->start_agent_step(state, activity_id, provider, model,
                                  std::chrono::milliseconds(0));
}

}  // namespace tevask::engine
