/*
 * Finds the nearest package.json by climbing from a folder, parses it and flattens its dependency
 * groups into rows, which the `write` functions turn into JSON. A file that cannot be found, read
 * or parsed ends the listing with a message, while a group of the wrong shape is passed over and
 * the rest is still listed.
 */
#include "tools/dependencies.hpp"

#include "actions/scripts.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/utf8.hpp"
#include "host/file_probe.hpp"
#include "tools/path_text.hpp"

namespace tevask::tools {
namespace {

using json::written;
constexpr std::array<json::Field<DependencyList>, 3> kListFields{{
    written<&DependencyList::root>("root"),
    written<&DependencyList::manager>("manager"),
    written<&DependencyList::packages>("packages"),
}};

// Adds the slash only where it is missing, so the root folder gives "/package.json".
std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.ends_with('/')) out += '/';
  return out + std::string(name);
}

std::string version_of(const Json& value) {
  if (!value.is_string()) return std::string(kExternalReference);
  const auto& text = value.get_ref<const std::string&>();
  // "^1.2.0" is kept as it is, while "npm:react@18" and "file:../lib" hold one of these characters
  // and are shown as external.
  if (text.find_first_of("@/") != std::string::npos) return std::string(kExternalReference);
  return text;
}

}  // namespace

void write(json::Writer& w, const DependencyRow& r) {
  w.begin_array();
  w.string(r.name);
  w.string(r.version);
  w.string(r.group);
  w.end_array();
}
void write(json::Writer& w, const DependencyList& l) {
  json::write_record(w, l, kListFields);
}

Result<DependencyList> list_dependencies(const std::string& folder) {
  std::optional<std::string> root;
  // The climb ends when `parent_text` gives nothing. A failed probe, or a directory named
  // package.json, does not stop it; the next folder up is tried.
  for (std::optional<std::string> dir = without_final_separators(folder); dir;
       dir = parent_text(*dir)) {
    auto found = host::probe(join(*dir, "package.json"), host::Links::Follow);
    if (found && found->kind == host::FileKind::Regular) {
      root = std::move(*dir);
      break;
    }
  }
  if (!root) return fail("No se encontró package.json en este proyecto.");
  auto file = host::read_regular(join(*root, "package.json"), host::Links::Follow, kMaxPackageJson);
  if (!file) return fail(std::move(file.error()));
  if (file->too_large) return fail("package.json supera los 10 MB y no se ha leído.");
  if (!utf8::is_valid(file->bytes)) return fail("stream did not contain valid UTF-8");
  auto package = json::parse(file->bytes, json::Duplicates::KeepLast);
  if (!package) return fail("Revisa package.json: " + package.error());

  DependencyList list;
  list.root = *root;
  list.manager = actions::detect_package_manager(*root, *package).name;
  // Valid JSON that is not an object, such as `[]`, still gives the root and the manager, with no
  // packages.
  if (!package->is_object()) return list;
  // Rows follow the order of the group table, and a package declared in two groups gets a row in
  // each.
  for (const auto& [key, label] : kDependencyGroups) {
    auto group = package->find(key);
    if (group == package->end() || !group->is_object()) continue;
    for (const auto& [name, value] : group->items())
      list.packages.push_back({name, version_of(value), std::string(label)});
  }
  return list;
}

}  // namespace tevask::tools
