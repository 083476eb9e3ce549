// The packages view: the dependencies a project's package.json declares, by group, and the
// project's package manager. Reads package.json only; node_modules is never looked at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask::tools {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDependencyGroups{{
    {"dependencies", "Producción"},
    {"devDependencies", "Desarrollo"},
    {"optionalDependencies", "Opcional"},
    {"peerDependencies", "Peer"},
}};

inline constexpr std::string_view kExternalReference = "Referencia externa";
// A package.json larger than this is not read whole.
inline constexpr std::uint64_t kMaxPackageJson = 10'000'000;

// Written as the array [name, version, group].
struct DependencyRow {
  std::string name;
  std::string version;
  std::string group;
};

struct DependencyList {
  std::string root;
  std::string manager;
  std::vector<DependencyRow> packages;
};

void write(json::Writer& w, const DependencyRow& r);
void write(json::Writer& w, const DependencyList& l);

// From the nearest package.json at `folder` or above it (a regular file, links followed).
[[nodiscard]] Result<DependencyList> list_dependencies(const std::string& folder);

}  // namespace tevask::tools
