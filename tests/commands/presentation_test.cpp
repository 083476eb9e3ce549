#include <gtest/gtest.h>

#include <filesystem>

#include "activities/activity.hpp"
#include "commands/app_fixture.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using Presentation = test::AppFixture;

const std::string kWs = "ws-0123456789abcdef0123456789abcdef";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A stored presentation as the map writer gives it: alias and color always, the rest if set.
Json meta(Json alias, Json color, Json rest = Json::object()) {
  Json m = {{"alias", std::move(alias)}, {"color", std::move(color)}};
  for (auto& [k, v] : rest.items()) m[k] = v;
  return m;
}

TEST_F(Presentation, FolderMetaKeepsOnlyListedNamesAndAPlainFolderKeepsItsDirectory) {
  auto plain = folder("plain");
  auto start = folder("start");
  auto moved = folder("moved");
  seed_settings({{"folders", {kWs}},
                 {"folderMeta",
                  {{kWs, {{"alias", "Web"}, {"dir", start}}},
                   {plain, {{"alias", "Old"}, {"dir", "/kept/as/it/was"}}},
                   {plain + "/", {{"alias", "Another spelling"}}}}}});
  // A plain folder only stays plain when pinned during the run.
  app().ok("pin_folder", {{"folder", plain}});

  struct Case {
    const char* what;
    std::string folder;
    Json meta;
    std::string key;  // where the record ends up
    Json stored;      // null: no record for the session
  };
  const Case cases[] = {
      {"listed names are kept, the plain folder keeps its directory, other spellings go",
       plain + "/",
       {{"alias", "  Tienda  "},
        {"color", "red"},
        {"theme", "app"},
        {"icon", "git"},
        {"dir", moved},
        {"other", 1}},
       plain,
       meta("Tienda", "red", {{"theme", "app"}, {"dir", "/kept/as/it/was"}, {"icon", "git"}})},
      {"names compare exactly, and \"terminal\" is never stored",
       plain,
       {{"alias", repeat("á", 40)}, {"color", "Red"}, {"theme", "Nord"}, {"icon", "terminal"}},
       plain,
       meta(repeat("á", 40), nullptr, {{"dir", "/kept/as/it/was"}})},
      {"an unknown icon and a blank alias",
       plain,
       {{"alias", " \t "}, {"icon", "globe"}, {"theme", "dracula"}},
       plain,
       meta(nullptr, nullptr, {{"theme", "dracula"}, {"dir", "/kept/as/it/was"}})},
      {"a new directory re-points a workspace",
       kWs,
       {{"dir", " " + moved + " "}},
       kWs,
       meta(nullptr, nullptr, {{"dir", moved}})},
      {"an empty record keeps only a workspace's directory", kWs, Json::object(), kWs,
       meta(nullptr, nullptr, {{"dir", moved}})},
  };
  for (const auto& c : cases) {
    auto map = app().ok("set_folder_meta", {{"folder", c.folder}, {"meta", c.meta}});
    EXPECT_EQ(map[c.key], c.stored) << c.what;
    EXPECT_FALSE(map.contains(plain + "/")) << c.what;
    EXPECT_EQ(saved()["folderMeta"], map) << c.what;
  }
}

TEST_F(Presentation, FolderMetaWithoutAnythingToKeepRemovesTheRecord) {
  auto plain = folder("plain");
  seed_settings({{"folderMeta", {{plain, {{"alias", "Old"}}}}}});
  app().ok("pin_folder", {{"folder", plain}});
  EXPECT_EQ(app().ok("set_folder_meta", {{"folder", plain}, {"meta", Json::object()}}),
            Json::object());
  EXPECT_EQ(saved()["folderMeta"], Json::object());
}

TEST_F(Presentation, FolderMetaRefusalsChangeNothing) {
  auto plain = folder("plain");
  seed_settings({{"folders", {kWs}}, {"folderMeta", {{plain, {{"alias", "Old"}}}}}});
  app().ok("pin_folder", {{"folder", plain}});
  const std::string before = file_text("settings.json");
  struct Case {
    const char* what;
    std::string folder;
    Json meta;
    std::string error;
  };
  const Case cases[] = {
      {"41 characters, reported before the folder test",
       "/not/listed",
       {{"alias", repeat("ñ", 41)}},
       "El nombre es demasiado largo (máximo 40 caracteres)."},
      {"a relative directory",
       kWs,
       {{"dir", "start"}},
       "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su ubicación."},
      {"a missing directory, even for a plain folder",
       plain,
       {{"dir", missing("gone") + " "}},
       "La carpeta «" + missing("gone") + "» no existe o no es una carpeta."},
      {"a folder that is not listed",
       missing("other"),
       {{"alias", "Ok"}},
       "Esa carpeta no está anclada."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app().err("set_folder_meta", {{"folder", c.folder}, {"meta", c.meta}}), c.error)
        << c.what;
    EXPECT_EQ(file_text("settings.json"), before) << c.what;
  }
  EXPECT_TRUE(app()
                  .err("set_folder_meta", {{"folder", plain}, {"meta", {{"alias", 5}}}})
                  .starts_with("invalid args `meta` for command `set_folder_meta`: "));
}

std::string activity(const std::string& id, const std::string& folder) {
  activities::Activity a;
  a.id = id;
  a.folder = folder;
  a.dir = folder;
  a.title = "Ver archivos grandes";
  a.status = activities::ActivityStatus::Succeeded;
  a.created_at = 1700000000000;
  std::string out;
  activities::serialize(a, out);
  return out;
}

Json button(const char* id, Json folders) {
  return {{"id", id},       {"title", id},        {"command", "make"}, {"icon", "hammer"},
          {"createdAt", 1}, {"folders", folders}, {"confirm", false}};
}

Json script(const std::string& folder, const std::string& name) {
  return {{"folder", folder}, {"name", name}};
}

const std::string kA1 = "11111111-1111-4111-8111-111111111111";
const std::string kA2 = "22222222-2222-4222-8222-222222222222";
const std::string kA3 = "33333333-3333-4333-8333-333333333333";

// A pinned folder that moved on disk, with everything that hangs on its old path.
class Relocation : public test::AppFixture {
 protected:
  void SetUp() override {
    old_path = folder("site");
    to = missing("moved");
    seed_settings({{"folders", {kWs}},
                   {"lastFolder", kWs},
                   {"folderMeta", {{old_path, {{"alias", "Sitio"}, {"color", "teal"}}}}},
                   {"commands",
                    {button("both", {old_path + "/", to, "/srv/elsewhere"}),
                     button("old", {old_path}), button("other", {"/srv/elsewhere"})}},
                   {"trustedScripts",
                    {script(old_path, "build"), script(to, "build"), script(old_path, "test")}},
                   {"autostart", {{{"folder", old_path}, {"command", "npm run dev"}}}},
                   {"favorites", {old_path}}});
    seed("history.json", "[" + activity(kA1, old_path) + "," + activity(kA2, old_path + "/") + "," +
                             activity(kA3, "/srv/elsewhere") + "]");
    app().ok("pin_folder", {{"folder", old_path}});
    fs::rename(old_path, to);
  }

  // The activities published as snapshots, by id, with their folder. They are sent before the
  // command's answer.
  std::map<std::string, std::string> published() {
    std::map<std::string, std::string> out;
    for (const auto& line : app().others())
      if (line.value("event", "") == "tevask://activity" && line["payload"]["kind"] == "snapshot")
        out[line["payload"]["activity"]["id"]] = line["payload"]["activity"]["folder"];
    return out;
  }

  std::map<std::string, std::string> history_folders() {
    auto parsed = json::parse(file_text("history.json"));
    EXPECT_TRUE(parsed) << parsed.error();
    std::map<std::string, std::string> out;
    if (parsed)
      for (const auto& a : *parsed) out[a["id"]] = a["folder"];
    return out;
  }

  std::string old_path;
  std::string to;
};

TEST_F(Relocation, TheEntryTakesTheNewPathWithEverythingKeyedByIt) {
  auto result = app().ok("relocate_folder", {{"folder", old_path + "/"}, {"to", "  " + to + " "}});
  EXPECT_EQ(result, Json({{"folder", to}, {"folders", {kWs, to}}}));

  auto s = saved();
  EXPECT_EQ(s["folders"], Json({kWs, to}));
  EXPECT_EQ(s["lastFolder"], to);
  EXPECT_EQ(s["folderMeta"], Json({{to, meta("Sitio", "teal")}}));
  EXPECT_EQ(s["commands"][0]["folders"], Json({to, "/srv/elsewhere"}));
  EXPECT_EQ(s["commands"][1]["folders"], Json({to}));
  EXPECT_EQ(s["commands"][2]["folders"], Json({"/srv/elsewhere"}));
  EXPECT_EQ(s["trustedScripts"], Json({script(to, "build"), script(to, "test")}));
  // Autostart commands and favourites keep the text they had.
  EXPECT_EQ(s["autostart"][0]["folder"], old_path);
  EXPECT_EQ(s["favorites"], Json({old_path}));

  EXPECT_EQ(published(), (std::map<std::string, std::string>{{kA1, to}, {kA2, to}}));
  EXPECT_EQ(app().close(), 0);
  EXPECT_EQ(history_folders(),
            (std::map<std::string, std::string>{{kA1, to}, {kA2, to}, {kA3, "/srv/elsewhere"}}));
}

TEST_F(Relocation, RefusalsTouchNeitherSettingsNorActivities) {
  auto other = folder("other");
  app().ok("pin_folder", {{"folder", other}});
  const std::string before = file_text("settings.json");
  struct Case {
    const char* what;
    std::string folder;
    std::string to;
    std::string error;
  };
  const Case cases[] = {
      {"a blank target, even for a folder that is not pinned", "nowhere", " \t",
       "Primero elige una carpeta."},
      {"a relative target", old_path, "moved",
       "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su ubicación."},
      {"a missing target", old_path, old_path,
       "La carpeta «" + old_path + "» no existe o no es una carpeta."},
      {"a folder that is not pinned", "nowhere", to, "Esa carpeta no está anclada."},
      {"an entry onto one already pinned", old_path, other + "/",
       "Esa carpeta ya está en la barra lateral."},
      {"an entry onto itself", other, other, "Esa carpeta ya está en la barra lateral."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app().err("relocate_folder", {{"folder", c.folder}, {"to", c.to}}), c.error)
        << c.what;
    EXPECT_EQ(file_text("settings.json"), before) << c.what;
  }
  EXPECT_TRUE(published().empty());
}

}  // namespace
}  // namespace tevask
