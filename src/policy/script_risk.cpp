#include "policy/script_risk.hpp"

#include <string>

#include "actions/scripts.hpp"
#include "base/text.hpp"
#include "policy/risk.hpp"

namespace tevask::policy {

bool is_risky_script_name(std::string_view name) {
  const std::string lowered = text::to_lower(name);
  for (auto word : kRiskyScriptWords)
    if (lowered.find(word) != std::string::npos) return true;
  return false;
}

Result<ResolvedScript> resolve_script_proposal(const std::filesystem::path& folder,
                                               std::string_view name, std::string_view shell) {
  auto preview = actions::resolve_script(folder, name, shell);
  if (!preview) return fail(std::move(preview.error()));
  const bool risky = is_risky_script_name(name) || is_delicate_command(preview->command);
  return ResolvedScript{std::move(*preview), risky};
}

}  // namespace tevask::policy
