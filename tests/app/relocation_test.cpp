/*
 * Checks how relocate_in_settings moves a pinned folder to a new path across the fields of a
 * Settings record that name it. Each test takes a fresh older_record, lets the call change it in
 * place, then compares the returned target and the resulting fields. A relative entry is either
 * replaced where it stands or merged into an entry already pinned at the destination. A refused
 * call returns a sentence and must leave the record equal to a copy taken before it.
 */
#include "app/relocation.hpp"

#include <gtest/gtest.h>

namespace tevask::app {
namespace {

using settings::FolderMeta;
using settings::SavedCommand;
using settings::Settings;
using settings::TrustedScript;

const std::string kWs = "ws-0123456789abcdef0123456789abcdef";

FolderMeta alias(std::string text) {
  FolderMeta m;
  m.alias = std::move(text);
  return m;
}

FolderMeta color(std::string text) {
  FolderMeta m;
  m.color = std::move(text);
  return m;
}

SavedCommand button(std::string id, std::vector<std::string> folders) {
  SavedCommand c;
  c.id = std::move(id);
  c.folders = std::move(folders);
  return c;
}

// An older version's record: a relative entry (twice, in two spellings) with everything on it.
Settings older_record() {
  Settings s;
  s.folders = {kWs, "work", "/srv/other", "work/"};
  s.last_folder = kWs;
  s.folder_meta = {{"work", alias("Trabajo")}, {"work/", alias("Second spelling")}};
  // Holds both spellings and the destination itself, so rewriting yields /srv/site three times and
  // the repeats have to go.
  s.commands = {button("a", {"work/", "/srv/site", "work", "/srv/other"}),
                button("b", {"/srv/other"})};
  s.trusted_scripts = {
      {"work", "build"}, {"/srv/site", "build"}, {"work", "test"}, {"/srv/other", "build"}};
  s.autostart = {{"work", "npm run dev"}};
  return s;
}

TEST(RelocateInSettings, ARelativeEntryIsReplacedInPlaceByANewPath) {
  auto s = older_record();
  auto target = relocate_in_settings(s, "work/", "/srv/site");
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(*target, "/srv/site");
  // Both spellings match "work/" and are replaced in place, so /srv/site appears twice: this list
  // is not deduplicated, unlike the button's folders and the trusted scripts below.
  EXPECT_EQ(s.folders, (std::vector<std::string>{kWs, "/srv/site", "/srv/other", "/srv/site"}));
  // The last folder was the workspace id, yet a successful move makes it the target.
  EXPECT_EQ(s.last_folder, "/srv/site");
  // The first key in order moves; another spelling of the old folder stays as it was.
  EXPECT_EQ(s.folder_meta,
            (std::map<std::string, FolderMeta>{{"/srv/site", alias("Trabajo")},
                                               {"work/", alias("Second spelling")}}));
  EXPECT_EQ(s.commands[0].folders, (std::vector<std::string>{"/srv/site", "/srv/other"}));
  EXPECT_EQ(s.commands[1].folders, std::vector<std::string>{"/srv/other"});
  // {"work", "build"} becomes {"/srv/site", "build"}, equal to the second entry, so four scripts
  // shrink to three and the first position is kept.
  EXPECT_EQ(s.trusted_scripts,
            (std::vector<TrustedScript>{
                {"/srv/site", "build"}, {"/srv/site", "test"}, {"/srv/other", "build"}}));
  // Autostart entries are not rewritten by the move.
  EXPECT_EQ(s.autostart[0].folder, "work");
}

TEST(RelocateInSettings, ARelativeEntryMergesIntoTheEntryAlreadyPinnedThere) {
  struct Case {
    const char* what;
    std::map<std::string, FolderMeta> pinned_meta;
    std::map<std::string, FolderMeta> expected_meta;
  };
  const Case cases[] = {
      {"the pinned entry keeps its own presentation",
       {{"/srv/site/", color("red")}},
       {{"/srv/site/", color("red")}, {"work/", alias("Second spelling")}}},
      {"without one it takes the relative entry's",
       {},
       {{"/srv/site/", alias("Trabajo")}, {"work/", alias("Second spelling")}}},
  };
  for (const auto& c : cases) {
    auto s = older_record();
    s.folders.push_back("/srv/site/");
    for (const auto& [k, m] : c.pinned_meta) s.folder_meta[k] = m;
    auto target = relocate_in_settings(s, "work", "/srv/site");
    ASSERT_TRUE(target) << c.what;
    // The spelling already pinned wins over the one passed in: the result keeps its trailing
    // slash, and the rewritten fields below use it too.
    EXPECT_EQ(*target, "/srv/site/") << c.what;
    // Both relative entries are dropped and the pinned one keeps its place at the end.
    EXPECT_EQ(s.folders, (std::vector<std::string>{kWs, "/srv/other", "/srv/site/"})) << c.what;
    EXPECT_EQ(s.last_folder, "/srv/site/") << c.what;
    EXPECT_EQ(s.folder_meta, c.expected_meta) << c.what;
    EXPECT_EQ(s.commands[0].folders, (std::vector<std::string>{"/srv/site/", "/srv/other"}))
        << c.what;
    EXPECT_EQ(s.trusted_scripts[0], (TrustedScript{"/srv/site/", "build"})) << c.what;
    EXPECT_EQ(s.trusted_scripts.size(), 3u) << c.what;
  }
}

TEST(RelocateInSettings, RefusalsLeaveTheRecordAsItWas) {
  struct Case {
    const char* what;
    const char* folder;
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"not pinned", "/srv/nowhere", "/srv/site", "Esa carpeta no está anclada."},
      {"not pinned in another case", "WORK", "/srv/site", "Esa carpeta no está anclada."},
      {"an absolute entry onto one already pinned", "/srv/third", "/srv/other/",
       "Esa carpeta ya está en la barra lateral."},
      {"an absolute entry onto itself", "/srv/other/", "/srv/other",
       "Esa carpeta ya está en la barra lateral."},
  };
  for (const auto& c : cases) {
    auto s = older_record();
    // Adds an absolute entry for the third case to aim at another pinned folder; "/srv/other/"
    // still clashes with "/srv/other" despite the slash.
    s.folders.push_back("/srv/third");
    const auto before = s;
    auto target = relocate_in_settings(s, c.folder, c.to);
    ASSERT_FALSE(target) << c.what;
    EXPECT_EQ(target.error(), c.error) << c.what;
    EXPECT_EQ(s, before) << c.what;
  }
}

}  // namespace
}  // namespace tevask::app
