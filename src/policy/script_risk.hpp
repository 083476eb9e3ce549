// Whether a package script the model asks to run is risky. The name alone is not enough: a
// harmless name can run `rm -rf` and the package file can change between offer and run, so the
// script is resolved as it is on disk first and its body judged too.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "activities/dialogue.hpp"
#include "base/result.hpp"

namespace tevask::policy {

// Tested in this order.
inline constexpr std::array<std::string_view, 10> kRiskyScriptWords = {
    "publish", "deploy",  "release", "clean", "reset",
    "drop",    "destroy", "nuke",    "prune", "migrate"};

// Any risky word anywhere in the fully lower-cased name ("prerelease", "db:migrate").
[[nodiscard]] bool is_risky_script_name(std::string_view name);

struct ResolvedScript {
  activities::ScriptPreview preview;
  // The name is risky or the body it runs now is delicate.
  bool risky = false;
  bool operator==(const ResolvedScript&) const = default;
};

// Resolves `name` in `folder` for a session running `shell`, then decides: the verdict always
// describes the bodies that will run, the manager's "pre" and "post" scripts among them, and the
// preview shows each. A resolution failure is the resolver's sentence.
[[nodiscard]] Result<ResolvedScript> resolve_script_proposal(const std::filesystem::path& folder,
                                                             std::string_view name,
                                                             std::string_view shell);

}  // namespace tevask::policy
