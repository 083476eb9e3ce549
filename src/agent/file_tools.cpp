#include "agent/file_tools.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "agent/paths.hpp"
#include "agent/tools.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"

namespace tevask::agent {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrivateFolder = "Carpeta privada.";
constexpr std::string_view kPartial = "Búsqueda parcial.";
constexpr std::string_view kNoMatches = "Sin coincidencias.";
constexpr std::string_view kNotOnce = "El texto original no aparece exactamente una vez.";
constexpr std::string_view kTooLargeResult = "El archivo resultante es demasiado grande.";
constexpr std::string_view kChanged = "El archivo ha cambiado durante la edición.";
constexpr std::string_view kNotVerified = "No se pudo verificar el contenido.";
constexpr std::array<std::string_view, 4> kNeverSearched{"node_modules", "target", "vendor",
                                                         "dist"};

std::uint64_t line_arg(const Json& args) {
  if (!args.is_object()) return 1;
  auto it = args.find("linea");
  if (it == args.end()) return 1;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    return v < 0 ? 1 : static_cast<std::uint64_t>(v);
  }
  return 1;
}

// Calls `each(line)` for the lines of `text`, split at "\n" with one "\r" before it dropped; a
// final line break adds no empty line. Stops when `each` gives false.
template <class F>
void for_each_line(std::string_view text, F&& each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(start);
      end = text.size();
    } else {
      line = text.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    if (!each(line)) return;
    start = end + 1;
  }
}

// Calls `each(number, line)` for every line holding `needle`. The whole text is searched at
// once rather than line by line: most lines of most files do not match, and the text's lines
// are only counted up to each hit.
template <class F>
void for_each_match(std::string_view text, std::string_view needle, F&& each) {
  if (needle.empty()) {
    std::size_t number = 0;
    for_each_line(text, [&](std::string_view line) { return each(++number, line); });
    return;
  }
  std::size_t number = 1, counted = 0, from = 0;
  while (from < text.size()) {
    const std::size_t hit = text.find(needle, from);
    if (hit == std::string_view::npos) return;
    number += static_cast<std::size_t>(std::count(text.begin() + static_cast<long>(counted),
                                                  text.begin() + static_cast<long>(hit), '\n'));
    const std::size_t nl_before = hit == 0 ? std::string_view::npos : text.rfind('\n', hit - 1);
    const std::size_t start = nl_before == std::string_view::npos ? 0 : nl_before + 1;
    std::size_t end = text.find('\n', hit);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::size_t content_end = end;
    if (!last && content_end > start && text[content_end - 1] == '\r') --content_end;
    // A hit that runs past its line's end (the needle holds a line break) is no match; nor is
    // any later hit on that line, which would run further still.
    if (hit + needle.size() <= content_end &&
        !each(number, text.substr(start, content_end - start)))
      return;
    if (last) return;
    ++number;
    counted = from = end + 1;
  }
}

Result<std::string> verify(const host::Dir& dir, const std::string& name, std::string_view ruta,
                           std::string_view expected) {
  auto back = read_text_file_at(dir, name.c_str());
  if (!back) return fail(std::move(back.error()));
  if (*back != expected) return fail(std::string(kNotVerified));
  return "Escritura verificada en " + std::string(ruta) + " (" + std::to_string(expected.size()) +
         " bytes).";
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// A folder of the search still to be listed. Its parent stays open while it waits, so it is
// opened by name below that folder without following a link; the open parents along one branch
// are all a search ever holds.
struct Pending {
  std::shared_ptr<host::Dir> parent;
  std::string name;
  std::string rel;  // below the search folder, "" for the folder itself
  fs::path full;
};

using SteadyClock = std::chrono::steady_clock;

// The rule counts whole seconds: past it once more than 2 have passed, so after 3 s.
bool out_of_time(SteadyClock::time_point started, long whole_seconds = 2) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_now() - started).count() >
         whole_seconds;
}

// One file to search, in the order the walk met it, and what its search found.
struct FileJob {
  std::shared_ptr<host::Dir> dir;
  std::string name;
  std::string rel;
  std::vector<std::string> lines;
  bool searched = false;  // false: the time ran out before it was read
};

// The walk in the search's order: the folder pushed last is listed next, its entries in listing
// order. It stops for good at the entry that passes a limit.
class Walk {
 public:
  Walk(const fs::path& root, SteadyClock::time_point started) : started_(started) {
    stack_.push_back({nullptr, root.native(), "", root});
  }

  // Appends the next files to `batch`, up to `max_files` or while fewer than `max_dirs` folders
  // are open for them. False when the walk is over.
  bool next(std::vector<FileJob>& batch, std::size_t max_files, std::size_t max_dirs) {
    std::size_t dirs = 0;
    while (!limit_ && batch.size() < max_files) {
      if (!listing_) {
        if (stack_.empty() || dirs >= max_dirs) break;
        open_next();
        ++dirs;
        continue;
      }
      auto entry = listing_->next();
      if (!entry || !*entry) {  // a listing that fails part-way, or the end
        listing_.reset();
        continue;
      }
      visit(**entry, batch);
    }
    return !limit_ && (listing_ || !stack_.empty());
  }

  // The walk ended at a limit rather than at its end.
  [[nodiscard]] bool partial() const { return limit_; }

 private:
  void open_next() {
    current_ = std::move(stack_.back());
    stack_.pop_back();
    auto dir = current_.parent ? current_.parent->open_dir(current_.name.c_str())
                               : host::Dir::open(current_.name, host::Links::Refuse);
    current_.parent.reset();  // its children open below the listing now
    if (dir) listing_ = std::make_shared<host::Dir>(std::move(*dir));
  }

  void visit(const host::DirEntry& entry, std::vector<FileJob>& batch) {
    std::string_view name = entry.name;
    reach_moment(Moment::SearchEntry);
    if (++entries_ > kSearchEntries || out_of_time(started_)) {
      limit_ = true;
      return;
    }
    // A name that could not be shown as it is, or that would break the answer into lines, is
    // passed over like a hidden one.
    if (name.starts_with('.') || has_control_chars(name)) return;
    auto type = entry.type;
    if (type == host::EntryType::Unknown) {
      auto st = listing_->stat(entry.name);
      if (!st) return;
      type = st->type;
    }
    if (type == host::EntryType::Link) return;
    if (is_private_child(current_.full, name)) return;
    std::string rel =
        current_.rel.empty() ? std::string(name) : current_.rel + "/" + std::string(name);
    if (type == host::EntryType::Directory) {
      if (std::find(kNeverSearched.begin(), kNeverSearched.end(), name) != kNeverSearched.end())
        return;
      stack_.push_back({listing_, std::string(name), std::move(rel), current_.full / name});
      return;
    }
    if (type != host::EntryType::File) return;  // pipes, sockets and devices are never opened
    batch.push_back({listing_, std::string(name), std::move(rel), {}, false});
  }

  SteadyClock::time_point started_;
  std::vector<Pending> stack_;
  Pending current_;
  std::shared_ptr<host::Dir> listing_;
  std::size_t entries_ = 0;
  bool limit_ = false;
};

void search_file(FileJob& job, std::string_view texto, Approval approval) {
  auto file = job.dir->open_for_reading(job.name.c_str());
  if (!file) return;
  if (approval == Approval::None) {
    auto st = host::stat_fd(*file);
    if (!st || st->links > 1) return;
  }
  auto text = read_text_fd(*file, /*skip_large=*/true);
  if (!text) return;
  for_each_match(*text, texto, [&](std::size_t number, std::string_view line) {
    job.lines.push_back(job.rel + ":" + std::to_string(number) + " " +
                        truncate_chars(line, kMatchChars));
    return job.lines.size() < kSearchMatches;
  });
}

}  // namespace

namespace {

// Each tool's call on the caller's thread.
struct FileTool {
  std::string_view name;
  Result<std::string> (*call)(const fs::path& folder, const Json& args, Approval approval);
};

constexpr std::array<FileTool, 4> kCalls{{
    {"leer_lineas",
     [](const fs::path& folder, const Json& args, Approval approval) {
       return leer_lineas(folder, text_arg(args, "ruta"), line_arg(args), approval);
     }},
    {"buscar_texto",
     [](const fs::path& folder, const Json& args, Approval approval) {
       return buscar_texto(folder, text_arg(args, "texto"), approval);
     }},
    {"crear_archivo",
     [](const fs::path& folder, const Json& args, Approval) {
       return crear_archivo(folder, text_arg(args, "ruta"), text_arg(args, "contenido"));
     }},
    {"editar_archivo",
     [](const fs::path& folder, const Json& args, Approval) {
       return editar_archivo(folder, text_arg(args, "ruta"), text_arg(args, "antes"),
                             text_arg(args, "despues"));
     }},
}};

// The call of `kCalls[I]` on a worker of the blocking pool, in the proposal's destination.
template <std::size_t I>
Result<std::string> on_worker(const activities::Proposal& p, Approval approval) {
  return runtime::blocking(
      [&] { return guarded([&] { return kCalls[I].call(p.destination, p.args, approval); }); });
}

constexpr std::array<std::string_view, 2> kReadLinesArgs{"ruta", "linea"};
constexpr std::array<std::string_view, 1> kSearchTextArgs{"texto"};
constexpr std::array<std::string_view, 2> kCreateArgs{"ruta", "contenido"};
constexpr std::array<std::string_view, 3> kEditArgs{"ruta", "antes", "despues"};

template <const auto& Args>
Json arguments(const catalog::ToolCatalog&) {
  return native_arguments(Args);
}

// Reading and searching run at once where the AI may read; writing always waits for approval.
template <std::size_t I, const auto& Args>
constexpr ToolRecord record(std::string_view description, Confirmation confirmation, bool changes) {
  return {.name = kCalls[I].name,
          .description = description,
          .arguments = arguments<Args>,
          .offered = Offered::WithConsultations,
          .confirmation = confirmation,
          .changes = changes,
          .decide = decide_native,
          .run = on_worker<I>};
}

const std::array<ToolRecord, 4> kFileTools{{
    record<0, kReadLinesArgs>(
        "Lee hasta 160 líneas de un archivo relativo a partir de linea (desde 1).",
        Confirmation::ApprovalUnlessReadAllowed, false),
    record<1, kSearchTextArgs>("Busca texto literal en archivos del proyecto.",
                               Confirmation::ApprovalUnlessReadAllowed, false),
    record<2, kCreateArgs>(
        "Crea un archivo de texto nuevo en un directorio existente. Requiere permiso.",
        Confirmation::Approval, true),
    record<3, kEditArgs>(
        "Sustituye una coincidencia literal única en un archivo de texto. Requiere permiso.",
        Confirmation::Approval, true),
}};

}  // namespace

std::span<const ToolRecord> file_tool_records() {
  return kFileTools;
}

Result<std::string> run_file_tool(std::string_view name, const fs::path& folder, const Json& args,
                                  Approval approval) {
  auto tool = std::ranges::find(kCalls, name, &FileTool::name);
  if (tool == kCalls.end())
    return fail("La herramienta «" + std::string(name) + "» no trabaja con archivos.");
  return tool->call(folder, args, approval);
}

bool read_needs_approval(const fs::path& folder, std::string_view ruta) {
  auto path = resolve_agent_path(folder, ruta);
  return path && has_other_links(*path);
}

Result<std::string> leer_lineas(const fs::path& folder, std::string_view ruta, std::uint64_t linea,
                                Approval approval) {
  auto path = resolve_agent_path(folder, ruta);
  if (!path) return fail(std::move(path.error()));
  if (approval == Approval::None && has_other_links(*path)) return fail(std::string(kLinkedFile));
  auto text = read_text_file_limited(*path);
  if (!text) return fail(std::move(text.error()));
  const std::uint64_t skip = linea > 1 ? linea - 1 : 0;
  std::uint64_t seen = 0;
  std::size_t taken = 0;
  std::string out;
  for_each_line(*text, [&](std::string_view line) {
    if (seen++ < skip) return true;
    if (taken > 0) out += '\n';
    out += line;
    return ++taken < kReadLines;
  });
  return truncate_chars(out, kReadChars);
}

Result<std::string> buscar_texto(const fs::path& folder, std::string_view texto,
                                 Approval approval) {
  if (is_private_path(folder)) return fail(std::string(kPrivateFolder));
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return fail(ec.message());
  // The canonical folder may be private where the given one was not (a link to a secret
  // folder): then every entry's path is private, and nothing is searched.
  if (is_private_path(root)) return std::string(kNoMatches);

  // The walk decides what is searched and in which order; the files of each batch are read on
  // several threads, and their lines are taken in the walk's order, so the answer is the one a
  // single pass would give.
  constexpr std::size_t kBatchFiles = 2048, kBatchDirs = 256, kFilesPerThread = 16;
  const auto started = clock_now();
  Walk walk(root, started);
  std::vector<std::string> results;
  bool more = true, timed_out = false;
  while (more && !timed_out) {
    std::vector<FileJob> batch;
    more = walk.next(batch, kBatchFiles, kBatchDirs);
    std::atomic<std::size_t> next{0};
    const std::size_t threads = std::max<std::size_t>(1, batch.size() / kFilesPerThread);
    runtime::parallel_ranges(threads, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t t = begin; t < end; ++t) {
        for (std::size_t i; (i = next.fetch_add(1)) < batch.size();) {
          // A file the walk reached in time is searched, as a single pass would have; a batch
          // of slow files is still cut off a second later, so the answer never waits long.
          if (out_of_time(started, 3)) return;
          search_file(batch[i], texto, approval);
          batch[i].searched = true;
        }
      }
    });
    for (auto& job : batch) {
      if (!job.searched) {
        timed_out = true;
        break;
      }
      for (auto& line : job.lines) {
        results.push_back(std::move(line));
        if (results.size() >= kSearchMatches) return join_lines(results);
      }
    }
  }
  if (timed_out || walk.partial()) results.emplace_back(kPartial);
  if (results.empty()) return std::string(kNoMatches);
  return join_lines(results);
}

Result<std::string> crear_archivo(const fs::path& folder, std::string_view ruta,
                                  std::string_view contenido) {
  auto path = resolve_agent_path(folder, ruta);
  if (!path) return fail(std::move(path.error()));
  const host::Dir& dir = path->dir;
  // A new file only: an existing file, or a link planted under the name, makes it fail.
  auto fd = dir.create(path->name.c_str(), 0666);
  if (!fd) return fail(fd.error().message());
  auto written = host::write_all(fd->get(), contenido);
  if (written) written = fd->close();
  if (!written) {
    // The file is ours, made a moment ago: a half-written one is not left behind.
    (void)dir.remove(path->name.c_str());
    return fail(std::move(written.error()));
  }
  return verify(dir, path->name, ruta, contenido);
}

Result<std::string> editar_archivo(const fs::path& folder, std::string_view ruta,
                                   std::string_view antes, std::string_view despues) {
  auto path = resolve_agent_path(folder, ruta);
  if (!path) return fail(std::move(path.error()));
  auto before = read_text_file_limited(*path);
  if (!before) return fail(std::move(before.error()));

  std::size_t hit = std::string::npos, count = 0;
  if (!antes.empty()) {
    for (std::size_t pos = before->find(antes); pos != std::string::npos;
         pos = before->find(antes, pos + antes.size())) {
      if (count++ == 0) hit = pos;
      if (count > 1) break;
    }
  }
  if (count != 1) return fail(std::string(kNotOnce));
  if (before->size() - antes.size() + despues.size() > kMaxTextBytes)
    return fail(std::string(kTooLargeResult));
  std::string after;
  after.reserve(before->size() - antes.size() + despues.size());
  after.append(*before, 0, hit).append(despues).append(*before, hit + antes.size());

  const host::Dir& dir = path->dir;
  // The new text keeps the file's permissions, and replaces it only if nobody changed it while
  // it was being written; the target is only ever replaced whole.
  auto st = dir.stat(path->name.c_str());
  if (!st) return fail(st.error().message());
  auto replaced =
      dir.replace_atomically(path->name.c_str(), after, st->permissions, [&]() -> Result<void> {
        reach_moment(Moment::BeforeRecheck);
        auto again = read_text_file_limited(*path);
        if (!again) return fail(std::move(again.error()));
        if (*again != *before) return fail(std::string(kChanged));
        return {};
      });
  if (!replaced) return fail(std::move(replaced.error()));
  return verify(dir, path->name, ruta, after);
}

}  // namespace tevask::agent
