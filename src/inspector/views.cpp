/*
 * Runs git or docker in a folder and turns what they print into rows of one InspectionResult.
 * run_view chooses by kind: the stash, remote and conflict views cut git's output themselves, and
 * the other kinds go through docker_view, which settles the context line, runs a listing and hands
 * it to parse_docker_rows. The rows must be in place before add_resource_use runs, because it only
 * lengthens the detail of rows already there. A failed listing ends the view with an error, while
 * an unreadable remote address or missing usage figures just leave less text.
 */
#include "inspector/views.hpp"

#include "base/text.hpp"
#include "base/url.hpp"
#include "host/file_probe.hpp"
#include "tools/path_text.hpp"
#include "tools/view_program.hpp"

namespace tevask::inspector {
namespace {

using K = InspectionKind;

// Lines at "\n", one "\r" before it dropped, no empty line after a final "\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  // The pieces are views into `text`, so the caller's string must outlive them. "a\r\n\nb\n" gives
  // "a", "" and "b": an empty line in the middle is kept.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto eol = text.find('\n');
    auto line = text.substr(0, eol);
    text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

Result<std::string> git(const std::string& folder, const std::vector<std::string>& args) {
  return tools::run_view_git(folder, args);
}

Result<std::string> docker(const std::string& folder, std::vector<std::string> args) {
  return tools::run_view_program(folder, "docker", args, "");
}

Result<void> stash(const std::string& folder, InspectionResult& result) {
  // The commit hash and the stash message are parted by a NUL byte, which neither can contain, so
  // a message with spaces or bars still splits in the right place. "-100" stops the list at a
  // hundred entries.
  auto out = git(folder, {"stash", "list", "--format=%H%x00%gs", "-100"});
  if (!out) return fail(std::move(out.error()));
  for (auto line : lines_of(*out)) {
    auto nul = line.find('\0');
    auto id = line.substr(0, nul);
    auto name = nul == line.npos ? line : line.substr(nul + 1);
    // The row count before the addition goes in as the number, so the rows carry git's own order:
    // 0, 1, 2 and so on.
    add_row(result, std::string(id), std::string(name), "", result.rows.size());
  }
  return {};
}

Result<void> remotes(const std::string& folder, InspectionResult& result) {
  auto out = git(folder, {"remote"});
  if (!out) return fail(std::move(out.error()));
  for (auto line : lines_of(*out)) {
    auto nul = line.find('\0');
    std::string name(line.substr(0, nul));
    std::string shown(nul == line.npos ? line : line.substr(nul + 1));
    std::string detail;
    // A remote whose address cannot be read still gets its row, with an empty detail. The "--"
    // keeps a name that begins with "-" from being read as an option.
    if (auto url = git(folder, {"remote", "get-url", "--", name}))
      detail = remote_display_url(text::trim(*url));
    add_row(result, name, shown, std::move(detail), result.rows.size());
  }
  return {};
}

Result<void> conflicts(const std::string& folder, InspectionResult& result) {
  // With -z the paths end in NUL and come unquoted, so spaces, accents and even line breaks in a
  // name survive. --no-relative lists the conflicts of the whole repository, with paths from its
  // root, even when the folder lies below it.
  auto out = git(folder, {"diff", "--name-only", "--diff-filter=U", "-z", "--no-relative"});
  if (!out) return fail(std::move(out.error()));
  std::string_view rest = *out;
  while (!rest.empty()) {
    auto nul = rest.find('\0');
    auto piece = rest.substr(0, nul);
    rest.remove_prefix(nul == rest.npos ? rest.size() : nul + 1);
    add_row(result, std::string(piece), std::string(piece), "Sin resolver", 0);
  }
  return {};
}

// A member that is a text, if there is one.
const std::string* text_member(const Json& record, std::string_view key) {
  // The pointer leads into `record` and must not outlive it. A list or a number gives null instead
  // of a failed lookup.
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A member's text, or the empty text for a missing or non-string member.
std::string member(const Json& record, std::string_view key) {
  const auto* text = text_member(record, key);
  return text != nullptr ? *text : std::string();
}

void add_record(const Json& record, InspectionKind kind, InspectionResult& result) {
  switch (kind) {
    case K::Containers:
    case K::Compose: {
      auto detail = member(record, "Image") + " · " + member(record, "Status") + " · " +
                    member(record, "Ports");
      auto state = member(record, "State");
      // The state is set only when add_row reports a row; otherwise back() would be an earlier
      // row, or no row at all.
      if (add_row(result, member(record, "ID"),
                  member(record, kind == K::Containers ? "Names" : "Name"), std::move(detail),
                  state == "running" ? 1 : 0))
        result.rows.back().state = std::move(state);
      break;
    }
    case K::Images:
      add_row(result, member(record, "ID"),
              member(record, "Repository") + ":" + member(record, "Tag"), member(record, "Size"),
              0);
      break;
    default:
      // Volumes come here: their name is also their identifier, so it fills both places.
      add_row(result, member(record, "Name"), member(record, "Name"), member(record, "Driver"), 0);
      break;
  }
}

void add_resource_use(const std::string& folder, InspectionResult& result) {
  auto stats =
      docker(folder, {"stats", "--no-stream", "--format", "{{.ID}}|{{.CPUPerc}}|{{.MemUsage}}"});
  // The usage figures are an extra: without them the listing stands as it is and the view still
  // succeeds.
  if (!stats) return;
  for (auto line : lines_of(*stats)) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      auto bar = line.find('|', start);
      // At the last field `bar` is npos, so the count runs far past the end and substr cuts it to
      // the rest of the line: "3f2a|1%|5MiB" gives three parts.
      parts.push_back(line.substr(start, bar - start));
      if (bar == line.npos) break;
      start = bar + 1;
    }
    // An empty id is a prefix of every id and would put its figures on the first row.
    if (parts.size() != 3 || parts[0].empty()) continue;
    if (auto* row = find_row_by_id_prefix(result.rows, parts[0]))
      row->detail += " · CPU " + std::string(parts[1]) + " · RAM " + std::string(parts[2]);
  }
}

Result<void> docker_view(const std::string& folder, InspectionKind kind, InspectionResult& result) {
  auto context = docker(folder, {"context", "show"});
  if (!context) return fail(std::move(context.error()));
  result.context = "Contexto · " + std::string(text::trim(*context));
  if (kind == K::Compose) {
    // The search for a file and docker's own reading are independent. Docker can be told of a
    // project in another way, such as the COMPOSE_FILE variable, so a configuration without a file
    // found here is accepted and labelled as defined by Docker.
    auto file = find_compose_file(folder);
    auto config = docker(folder, {"compose", "config", "--format", "json"});
    // docker's own words alone say nothing to a person who never used it; without a file the
    // missing file is what to fix, whatever docker made of it.
    if (!config && !file)
      return fail(
          "No hay ningún archivo Compose (compose.yaml o docker-compose.yml) en esta carpeta ni "
          "en las de encima.");
    if (!config) return fail("No se pudo leer el proyecto Compose. " + config.error());
    auto parsed = json::parse(*config, json::Duplicates::KeepLast);
    if (!parsed) return fail("Configuración Compose no válida.");
    const auto* name = text_member(*parsed, "name");
    result.context += " · " + (name != nullptr ? *name : std::string("Proyecto Compose")) + " · " +
                      (file ? *file : std::string("Archivo definido por Docker"));
  }
  std::vector<std::string> listing;
  switch (kind) {
    case K::Containers:
      listing = {"ps", "-a", "--format", "{{json .}}"};
      break;
    case K::Images:
      listing = {"image", "ls", "--format", "{{json .}}"};
      break;
    case K::Volumes:
      listing = {"volume", "ls", "--format", "{{json .}}"};
      break;
    default:
      // Compose comes here. Depending on its release, this format prints one array or one object
      // after another; parse_docker_rows takes both.
      listing = {"compose", "ps", "-a", "--format", "json"};
      break;
  }
  auto out = docker(folder, listing);
  if (!out) return fail("Comprueba el motor de Docker. " + out.error());
  if (auto rows = parse_docker_rows(*out, kind, result); !rows) return rows;
  // Only containers have usage figures, and with no rows the extra docker run would have nothing
  // to add to.
  if ((kind == K::Containers || kind == K::Compose) && !result.rows.empty())
    add_resource_use(folder, result);
  return {};
}

}  // namespace

Result<void> parse_docker_rows(std::string_view output, InspectionKind kind,
                               InspectionResult& result) {
  constexpr std::string_view kInvalid = "Docker no devolvió datos JSON válidos.";
  auto texts = json::split_values(output);
  if (!texts) return fail(std::string(kInvalid));
  // Every value is parsed before the first row is added, so output that breaks off halfway leaves
  // the result's rows as they were.
  std::vector<Json> values;
  for (auto text : *texts) {
    auto value = json::parse(text, json::Duplicates::KeepLast);
    if (!value) return fail(std::string(kInvalid));
    values.push_back(std::move(*value));
  }
  for (const auto& value : values) {
    if (value.is_array())
      for (const auto& record : value) add_record(record, kind, result);
    else
      add_record(value, kind, result);
  }
  return {};
}

Result<void> run_view(const std::string& folder, InspectionKind kind, InspectionResult& result) {
  switch (kind) {
    case K::Stash:
      return stash(folder, result);
    case K::Remotes:
      return remotes(folder, result);
    case K::Conflicts:
      return conflicts(folder, result);
    default:
      return docker_view(folder, kind, result);
  }
}

InspectionRow* find_row_by_id_prefix(std::vector<InspectionRow>& rows, std::string_view prefix) {
  // docker stats prints shortened ids by default while a row may hold a full one, so "3f2a" has to
  // find "3f2a9c01". The pointer holds only until the vector grows or is changed.
  for (auto& row : rows)
    if (row.id.starts_with(prefix)) return &row;
  return nullptr;
}

std::optional<std::string> find_compose_file(const std::string& folder) {
  constexpr std::string_view kNames[] = {"compose.yaml", "compose.yml", "docker-compose.yaml",
                                         "docker-compose.yml"};
  // All four names are tried in one folder before its parent, so a docker-compose.yml in /a/b wins
  // over a compose.yaml in /a. The climb ends when parent_text gives no further folder.
  for (std::optional<std::string> dir = tools::without_final_separators(folder); dir;
       dir = tools::parent_text(*dir)) {
    for (auto name : kNames) {
      auto path = (dir->ends_with('/') ? *dir : *dir + "/") + std::string(name);
      // Links are followed, so a link to a regular file counts, while a folder with one of these
      // names does not.
      if (auto found = host::probe(path, host::Links::Follow);
          found && found->kind == host::FileKind::Regular)
        return path;
    }
  }
  return std::nullopt;
}

std::string remote_display_url(std::string_view text) {
  if (auto parsed = url::parse(text)) return parsed->host + parsed->pathname();
  // For text that url::parse does not take, "user@host:dir/app?x" becomes "host:dir/app". The last
  // "@" is the one that counts, so an earlier one goes away with the user part.
  auto at = text.rfind('@');
  auto rest = at == text.npos ? text : text.substr(at + 1);
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace tevask::inspector
