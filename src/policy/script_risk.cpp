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
  auto run = actions::resolve_script_run(folder, name, shell);
  if (!run) return fail(std::move(run.error()));
  // As risky as the riskiest of the scripts the manager runs for it: its "pre" and "post"
  // scripts run unseen otherwise.
  bool risky = false;
  for (const auto& script : run->scripts)
    risky = risky || is_risky_script_name(script.name) || is_delicate_command(script.command);
  return ResolvedScript{std::move(run->preview), risky};
}

}  // namespace tevask::policy
