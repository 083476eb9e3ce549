/*
 * Checks that looking at a repository starts none of the programs its configuration names.
 * hostile_repo sets up filters, a hook and helper programs that each leave a file in a canary
 * folder, and left reads that folder back. The main test runs the read-only views and expects the
 * folder to stay empty, then runs plain git to show that the setup does fire. The other tests
 * cover the pieces behind this: the arguments put around a git call, the filter names taken from a
 * configuration listing, and the refusal of a filter that cannot be switched off.
 */
#include "platform/git.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "actions/git.hpp"
#include "actions/git_diff.hpp"
#include "complete/git_sources.hpp"
#include "inspector/views.hpp"
#include "project/folder_info.hpp"
#include "reports/query.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"
#include "tools/history.hpp"
#include "tools/view_program.hpp"

namespace tevask::platform {
namespace {

namespace fs = std::filesystem;

// Sorted because a directory iterator promises no order. An empty result means that no canary
// program ran.
std::vector<std::string> left(const fs::path& canaries) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(canaries))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A repository whose configuration names a program for every way git has of starting one, each
// touching its own file in `canaries`; its files' stat data is stale, as in a copied repository,
// and its only commit carries a signature.
fs::path hostile_repo(const test::TempDir& tmp, const fs::path& canaries) {
  fs::create_directories(canaries);
  auto repo = tmp.path() / "hostil";
  fs::create_directories(repo);
  auto c = canaries.string();
  // Writes a program that touches a file of its own name and returns its absolute path, so it
  // works from whatever folder git runs it in. The canary path stands between single quotes in the
  // script and must not contain one.
  auto script = [&](const std::string& name) {
    auto file = tmp.path() / ("bin-" + name);
    test::put(file, "#!/bin/sh\ntouch '" + c + "/" + name + "'\n");
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
  };
  // The two filters are defined in different places: "limpio" in .git/config itself, "incluido" in
  // a file that it includes. A search for filters that ignored includes would miss the second.
  test::put(repo / ".gitattributes", "*.txt filter=limpio diff=conv\n*.md filter=incluido\n");
  test::put(repo / "b.md", "dos\n");
  // Git runs this hook when it writes the index, which even a status may do to refresh stale stat
  // data.
  test::put(repo / "hooks-path/post-index-change", "#!/bin/sh\ntouch '" + c + "/hook'\n");
  fs::permissions(repo / "hooks-path/post-index-change", fs::perms::owner_all);
  // The commit is made before the configuration is written, so building the repository starts none
  // of the programs; an attribute naming an undefined filter has no effect. The signed commit
  // keeps the tree of the first and replaces it on main, which is why the history has one entry
  // and the files still match.
  test::sh(repo,
           "git init -q -b main . && printf 'uno\\n' > a.txt && git add -A && "
           "git commit -q -m inicio && "
           // A signature header put into the commit, so that showing it checks the signature.
           "git cat-file commit HEAD | awk '/^$/ && !s { print \"gpgsig -----BEGIN PGP "
           "SIGNATURE-----\"; print \" \"; print \" iQ==\"; print \" -----END PGP "
           "SIGNATURE-----\"; s=1 } { print }' > firmado && "
           "git update-ref refs/heads/main $(git hash-object -t commit -w firmado) && rm firmado");
  // "required" makes git treat a filter that fails as an error instead of passing the content
  // through.
  test::put(repo / ".git/incluido.cfg",
            "[filter \"incluido\"]\n\tprocess = touch '" + c + "/process'\n\trequired = true\n");
  // The clean and smudge commands end in cat, so they hand the content on unchanged. include.path
  // is relative to the folder of the file that names it, here .git. The leading "!" makes git run
  // the credential helper as a shell command.
  const std::pair<std::string, std::string> config[] = {
      {"filter.limpio.clean", "touch '" + c + "/clean'; cat"},
      {"filter.limpio.smudge", "touch '" + c + "/smudge'; cat"},
      {"filter.limpio.required", "true"},
      {"include.path", "incluido.cfg"},
      {"core.fsmonitor", script("fsmonitor")},
      {"diff.conv.textconv", script("textconv")},
      {"diff.external", script("external-diff")},
      {"core.pager", script("pager")},
      {"core.hooksPath", (repo / "hooks-path").string()},
      {"gpg.program", script("gpg")},
      {"log.showSignature", "true"},
      {"credential.helper", "!" + script("credential")},
      {"core.askPass", script("askpass")},
      {"core.sshCommand", script("ssh")},
      {"remote.origin.url", "ssh://git@127.0.0.1:1/x.git"},
  };
  // Written into the file as git would write them: section, subsection, key, a quoted value.
  std::string text;
  // The first and last dots split the name: "filter.limpio.clean" becomes [filter "limpio"] with
  // the key "clean", while "core.pager" has a single dot and so no subsection. Values are quoted
  // but not escaped, so they must hold no double quote or backslash.
  for (const auto& [key, value] : config) {
    auto first = key.find('.'), last = key.rfind('.');
    auto section = key.substr(0, first);
    if (last != first) section += " \"" + key.substr(first + 1, last - first - 1) + "\"";
    text += "[" + section + "]\n\t" + key.substr(last + 1) + " = \"" + value + "\"\n";
  }
  // Appending keeps the settings that git init wrote.
  std::ofstream(repo / ".git/config", std::ios::app) << text;
  // Stale stat data with the same content: git must read both files again to know they are
  // unchanged.
  test::sh(repo, "touch -d '2001-02-03 04:05' a.txt b.md && printf 'x\\n' > nuevo.txt");
  return repo;
}

TEST(GitGuards, NothingTheRepositoryNamesRunsWhenItIsOnlyLookedAt) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto canaries = tmp.path() / "canarios";
  auto repo = hostile_repo(tmp, canaries);
  auto r = repo.string();

  // Until the canary folder has been checked, nothing here may run plain git in this repository.
  // The results are checked as well, so that a view which gave up early does not pass for a quiet
  // one.
  auto status = actions::git_status(r);
  ASSERT_TRUE(status.result) << status.result.error();
  auto info = project::inspect_folder(r);
  EXPECT_EQ(info.branch, "main");
  // The touched files have an old date but their old content, so just the untracked file counts as
  // a change.
  EXPECT_EQ(info.changes, 1u) << "nuevo.txt";
  auto history = tools::commit_history(r, std::nullopt);
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->size(), 1u);
  for (const auto* path : {"a.txt", "b.md"}) {
    auto diff = actions::git_diff_file(r, path, false, false);
    EXPECT_TRUE(diff) << path << ": " << diff.error();
  }
  for (const auto* kind : {"stashFiles", "operation"})
    EXPECT_TRUE(reports::run_report_query(r, kind, "")) << kind;
  for (auto kind : {inspector::InspectionKind::Stash, inspector::InspectionKind::Remotes,
                    inspector::InspectionKind::Conflicts}) {
    inspector::InspectionResult result;
    EXPECT_TRUE(inspector::run_view(r, kind, result));
  }
  complete::CompletionContext context;
  context.working_folder = r;
  EXPECT_FALSE(complete::git_changed_files(context).empty());
  EXPECT_FALSE(complete::git_branches(context).empty());
  EXPECT_FALSE(complete::git_objects(context, "commits").empty());
  (void)complete::git_objects(context, "stashes");
  // A transport would start the ssh command, and a credential or askpass program after it.
  EXPECT_FALSE(tools::run_view_git(r, {"ls-remote", "origin"}));
  EXPECT_EQ(left(canaries), std::vector<std::string>{});

  // The fixture is live: git on its own runs them.
  test::sh(repo,
           "git status --porcelain >/dev/null 2>&1; git log -1 >/dev/null 2>&1; "
           "git ls-remote origin >/dev/null 2>&1; true");
  // Status reads the two stale files again and so reaches both filters, besides the fsmonitor
  // program; log reaches gpg, and ls-remote the ssh command. Other programs are not expected from
  // these commands: the pager, for one, needs a terminal, and smudge a checkout.
  auto ran = left(canaries);
  for (const auto* vector : {"clean", "fsmonitor", "gpg", "process", "ssh"})
    EXPECT_NE(std::find(ran.begin(), ran.end(), vector), ran.end()) << vector;
}

TEST(GitGuards, AnOperationThePersonAskedForKeepsTheRepositorysCheckout) {
  // A switch writes files through the smudge filter, so emptying it would change what the person
  // gets in the working folder. It stays when the operation was asked for, while fsmonitor is
  // turned off even then.
  auto asked = guarded_git_args({"switch", "--", "x"}, {"limpio"}, GitAsk::Asked);
  auto unasked = guarded_git_args({"switch", "--", "x"}, {"limpio"}, GitAsk::Unasked);
  auto has = [](const std::vector<std::string>& args, std::string_view word) {
    return std::find(args.begin(), args.end(), word) != args.end();
  };
  EXPECT_TRUE(has(asked, "core.fsmonitor=false"));
  EXPECT_FALSE(has(asked, "filter.limpio.smudge="));
  EXPECT_TRUE(has(unasked, "filter.limpio.smudge="));
  // The settings go before the subcommand, where git takes its global options, and the caller's
  // words stay together at the end.
  EXPECT_EQ(std::vector<std::string>(asked.end() - 3, asked.end()),
            (std::vector<std::string>{"switch", "--", "x"}));
}

TEST(GitGuards, FilterNamesFromTheConfigurationListing) {
  using namespace std::string_literals;
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  // Entries end in a NUL, so the literals need the s suffix; a plain C string would stop at the
  // first one. The name is what lies between "filter." and the last dot, and three keys of "lfs"
  // give it once. Names keep the order of the listing, as "a.B.c" before "Otro" shows. An entry
  // without a key, or with an empty name, gives nothing.
  const Case cases[] = {
      {"", {}},
      {"filter.lfs.clean\0filter.lfs.smudge\0filter.lfs.process\0"s, {"lfs"}},
      // A subsection may hold dots of its own; git lowercases only the section and the key.
      {"filter.a.B.c.clean\0filter.Otro.required\0"s, {"a.B.c", "Otro"}},
      {"filter.sinclave\0filter..clean\0"s, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_names(c.listing), c.names) << c.listing;
}

TEST(GitGuards, AFilterNameTheCommandLineCannotCarryRefusesTheCall) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  // On the command line git splits a setting at its first "=", so "filter.a=b.clean=" would set
  // "filter.a" and leave the real filter on. git_command therefore returns an error instead of a
  // job.
  test::sh(repo, "git config 'filter.a=b.clean' 'touch pwned'");
  auto job = git_command({repo.string(), {"status"}});
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().description,
            "La configuración de este repositorio tiene un filtro que no se puede desactivar.");
}

}  // namespace
}  // namespace tevask::platform
