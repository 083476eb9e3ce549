// The git views on fixture repositories, and what docker's output becomes.
#include "inspector/views.hpp"

#include <gtest/gtest.h>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::inspector {
namespace {

Result<InspectionResult> view(const std::filesystem::path& repo, InspectionKind kind) {
  return run_inspection(repo.string(), kind, std::nullopt, std::nullopt);
}

TEST(InspectorViews, StashRemotesAndConflicts) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  test::sh(
      repo,
      "echo dos > a.txt && git stash -q && echo tres > a.txt && git stash -q -m 'mi cambio' && "
      "git remote add origen https://ana:ghp_secreto@example.com:8443/org/repo.git?x=1#f && "
      "git remote add scp ana@host.example:org/repo.git && "
      "git remote add local /srv/repo.git");
  auto stash = view(repo, InspectionKind::Stash);
  ASSERT_TRUE(stash) << stash.error();
  ASSERT_EQ(stash->rows.size(), 2u);
  EXPECT_EQ(stash->rows[0].name, "On main: mi cambio");
  EXPECT_EQ(stash->rows[0].id.size(), 40u);
  EXPECT_EQ(stash->rows[1].value, 1u);
  EXPECT_EQ(stash->context, "");

  auto remotes = view(repo, InspectionKind::Remotes);
  ASSERT_TRUE(remotes) << remotes.error();
  ASSERT_EQ(remotes->rows.size(), 3u);
  EXPECT_EQ(remotes->rows[0].name, "local");
  EXPECT_EQ(remotes->rows[0].detail, "/srv/repo.git");
  EXPECT_EQ(remotes->rows[1].detail, "example.com/org/repo.git") << "no user, token or port";
  EXPECT_EQ(remotes->rows[2].detail, "host.example:org/repo.git");
  EXPECT_EQ(remotes->rows[2].value, 2u);

  auto none = view(repo, InspectionKind::Conflicts);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rows.empty());
  test::sh(repo,
           "git switch -q -c otra && echo otra > a.txt && git commit -qam otra && "
           "git switch -q main && echo main > a.txt && git commit -qam main && "
           "(git merge -q otra >/dev/null 2>&1 || true)");
  auto conflicts = view(repo, InspectionKind::Conflicts);
  ASSERT_TRUE(conflicts) << conflicts.error();
  ASSERT_EQ(conflicts->rows.size(), 1u);
  EXPECT_EQ(conflicts->rows[0].id, "a.txt");
  EXPECT_EQ(conflicts->rows[0].detail, "Sin resolver");
}

TEST(InspectorViews, OutsideARepositoryGitsErrorIsTheAnswer) {
  test::isolate_git_config();
  test::TempDir tmp;
  for (auto kind : {InspectionKind::Stash, InspectionKind::Remotes, InspectionKind::Conflicts}) {
    auto r = view(tmp.path(), kind);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("git · ")) << r.error();
    EXPECT_NE(r.error().find("ot a git repository"), std::string::npos) << r.error();
  }
}

TEST(InspectorViews, RemoteAddressesShownWithoutCredentials) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"https://user:token@github.com:8443/org/repo.git?q#f", "github.com/org/repo.git"},
      {"ssh://git@host.example/org/repo", "host.example/org/repo"},
      {"git@github.com:org/repo.git", "github.com:org/repo.git"},
      {"token@host:path?secret#x", "host:path"},
      {"../relativa", "../relativa"},
      {"file:///srv/repo.git", "/srv/repo.git"},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_display_url(c.url), c.shown) << c.url;
}

TEST(InspectorViews, DockerRecordsAsRows) {
  const std::string lines =
      R"J({"ID":"abc123","Names":"web","Image":"nginx","Status":"Up 2 hours","Ports":"80/tcp","State":"running"})J"
      "\n"
      R"J({"ID":"def456","Names":"db","Image":"postgres","Status":"Exited (0)","State":"exited","Ports":5})J"
      "\n";
  const std::string array =
      "[" +
      std::string(
          R"J({"ID":"abc123","Names":"web","Image":"nginx","Status":"Up 2 hours","Ports":"80/tcp","State":"running"})J") +
      ", " +
      R"J({"ID":"def456","Names":"db","Image":"postgres","Status":"Exited (0)","State":"exited","Ports":5})J" +
      "]";
  for (const auto& output : {lines, array}) {
    InspectionResult r;
    ASSERT_TRUE(parse_docker_rows(output, InspectionKind::Containers, r));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].detail, "nginx · Up 2 hours · 80/tcp");
    EXPECT_EQ(r.rows[0].value, 1u);
    EXPECT_EQ(r.rows[0].state, "running");
    EXPECT_EQ(r.rows[1].detail, "postgres · Exited (0) · ") << "a member that is no text is empty";
    EXPECT_EQ(r.rows[1].value, 0u);
    EXPECT_EQ(find_row_by_id_prefix(r.rows, "def"), &r.rows[1]);
  }
  InspectionResult images;
  ASSERT_TRUE(parse_docker_rows(R"J({"ID":"i1","Repository":"nginx","Size":"10MB"} 7 "x")J",
                                InspectionKind::Images, images));
  ASSERT_EQ(images.rows.size(), 3u) << "a record that is no object has no members";
  EXPECT_EQ(images.rows[0].name, "nginx:");
  EXPECT_EQ(images.rows[1].name, ":");
  InspectionResult nothing;
  EXPECT_TRUE(parse_docker_rows(" \n", InspectionKind::Volumes, nothing));
  EXPECT_TRUE(nothing.rows.empty());
  for (std::string bad : {"{\"ID\":", "{} }", "[1,]", "nope"}) {
    InspectionResult r;
    EXPECT_EQ(parse_docker_rows(bad, InspectionKind::Volumes, r),
              fail("Docker no devolvió datos JSON válidos."))
        << bad;
  }
  std::string many;
  for (int i = 0; i < 2005; ++i) many += R"({"Name":"v)" + std::to_string(i) + "\"}\n";
  InspectionResult capped;
  ASSERT_TRUE(parse_docker_rows(many, InspectionKind::Volumes, capped));
  EXPECT_EQ(capped.rows.size(), 2000u);
  EXPECT_EQ(capped.omitted, 5u);
}

}  // namespace
}  // namespace tevask::inspector
