#include "project/branches.hpp"

#include <vector>

#include "actions/git.hpp"
#include "platform/folders.hpp"
#include "tools/view_program.hpp"

namespace tevask::project {

Result<void> switch_branch(const sessions::Sessions& sessions, const std::string& id,
                           const std::string& folder, const std::string& branch, bool create) {
  auto session = sessions.get_session(id);
  if (!session) return fail("La terminal ya no está abierta.");
  if (!session->cwd || !platform::same_folder_canonical(*session->cwd, folder) || session->busy)
    return fail("La terminal ha cambiado de carpeta o está ocupada.");
  if (!create) return actions::switch_local_branch(folder, branch);

  if (auto checked = tools::check_branch_name(folder, branch); !checked) return checked;
  // The name was checked not to begin with "-", so git reads it as the new branch's name.
  auto out = tools::run_view_git(folder, {"switch", "-c", branch}, platform::GitAsk::Asked);
  if (!out) return fail(std::move(out.error()));
  return {};
}

}  // namespace tevask::project
