// A project's package.json: the nearest one to a folder, its scripts in file order, the package
// manager it uses and how that was decided, and the run line of one script. Reads files only,
// keeps no state; every call blocks on the disk.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activities/dialogue.hpp"
#include "activities/results.hpp"
#include "activities/steps.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::actions {

// The lock files in the order they are tried, each with the manager it names.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPackageLockFiles{{
    {"pnpm-lock.yaml", "pnpm"},
    {"yarn.lock", "yarn"},
    {"bun.lock", "bun"},
    {"bun.lockb", "bun"},
    {"package-lock.json", "npm"},
    {"npm-shrinkwrap.json", "npm"},
}};

// The first package.json that is a regular file (links followed) in `folder` or a folder above.
[[nodiscard]] std::optional<std::filesystem::path> find_package_json(
    const std::filesystem::path& folder);

// The whole file as one JSON value; a key given twice keeps its first place and its later value.
[[nodiscard]] Result<Json> load_package_json(const std::filesystem::path& path);

// The string entries of the "scripts" object, in file order; anything else gives none.
[[nodiscard]] std::vector<activities::ScriptInfo> package_scripts(const Json& package);

// The script names of the nearest package.json; none when there is none or it is unusable.
[[nodiscard]] std::vector<std::string> read_package_json(const std::filesystem::path& folder);

// The packageManager field when it names a known manager, else the nearest lock file from
// `folder` up, else npm.
[[nodiscard]] activities::ManagerInfo detect_package_manager(const std::filesystem::path& folder,
                                                             const Json& package);

// The detail step comes back whether or not the listing worked, so the caller can record it.
struct ScriptsListing {
  activities::DetailStep step;
  Result<activities::ScriptsResult> result;
};
[[nodiscard]] ScriptsListing list_scripts_step(const std::filesystem::path& folder);

// The preview of running `name` in the session whose shell is `shell`: the run line carries the
// name quoted for that shell unless it is a plain word, so a name taken from a package.json can
// never add a command; the preview's `command` shows what the script runs.
[[nodiscard]] Result<activities::ScriptPreview> resolve_script(const std::filesystem::path& folder,
                                                               std::string_view name,
                                                               std::string_view shell);

// The same, with every script the manager runs for `name` in its order: "pre<name>", the
// script, "post<name>", the hooks where the manager's version runs them (npm, yarn 1, pnpm
// before 7, bun). The preview's `command` then lists each one as "name: body".
struct ScriptRun {
  activities::ScriptPreview preview;
  std::vector<activities::ScriptInfo> scripts;
};
[[nodiscard]] Result<ScriptRun> resolve_script_run(const std::filesystem::path& folder,
                                                   std::string_view name, std::string_view shell);

}  // namespace tevask::actions
