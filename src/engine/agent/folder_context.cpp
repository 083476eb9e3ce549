/*
 * Gives a folder's project context, or an empty text without any disk work when sharing is off or
 * no folder is named.
 */
#include "engine/agent/folder_context.hpp"

#include "base/runtime.hpp"
#include "project/context.hpp"

namespace tevask::engine {

std::string folder_context_if_shared(const settings::Settings& settings,
                                     const std::string& folder) {
  if (!settings.share_project_context || folder.empty()) return {};
  return runtime::blocking([&] { return project::build_project_context(folder); });
}

}  // namespace tevask::engine
