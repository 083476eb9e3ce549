// A data folder's history.json holding one finished git-status block, as a block's git buttons
// find it after a restart.
#pragma once

#include <filesystem>
#include <string>

#include "actions/git.hpp"
#include "activities/activity.hpp"
#include "activities/history.hpp"
#include "base/json_writer.hpp"
#include "support/git_repo.hpp"

namespace tevask::test {

// The block of the repository as it is now, written under `data_home`'s app folder.
inline void seed_git_status_block(const std::filesystem::path& data_home, const std::string& id,
                                  const std::filesystem::path& repo, const std::string& title) {
  activities::Activity a;
  a.id = id;
  a.folder = repo.string();
  a.origin = activities::Origin::quick();
  a.action = activities::Action::git_status();
  a.title = title;
  a.status = activities::ActivityStatus::Succeeded;
  a.created_at = 1700000000000;
  a.result = activities::ActivityResult{*actions::git_status(repo.string()).result};
  std::string text;
  json::TextWriter w(text);
  activities::write_activities_json(w, {a});
  put(data_home / "com.tevask.terminal" / "history.json", text);
}

}  // namespace tevask::test
