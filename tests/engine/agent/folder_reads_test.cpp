// The agent's folder reads on a small fixture folder: what the model is shown, and what it is
// never shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/agent/folder_reads.hpp"
#include "engine/engine.hpp"
#include "platform/folders.hpp"
#include "sessions/state.hpp"
#include "support/temp_dir.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using activities::ReadTool;
using namespace std::chrono_literals;

// The parent folders are made first because an ofstream does not create them, and the failed write
// would go unnoticed. The text goes out by its length, so zero bytes inside it are kept.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The active folder is "trabajo", one level below the temporary folder. That leaves room for a
// notas.txt that really exists but lies outside, a single ".." away, so a refusal cannot be put
// down to a missing file.
struct Folder {
  Folder() {
    write(work / "crlf.txt", "uno\r\ndos\r\n");
    std::string hundred;
    for (int i = 1; i <= 100; ++i) hundred += "línea " + std::to_string(i) + "\n";
    write(work / "cien.txt", hundred);
    write(work / "larga.txt", std::string(10'000, 'x'));
    // The length is given because the bytes end in zeros: without it the string would stop after
    // the first four of the seven, and the file would hold no zero byte.
    write(work / "foto.png", std::string("\x89PNG\0\0\0", 7));
    write(work / ".env", "CLAVE=1");
    write(work / "src" / "main.rs", "fn main() {}");
    write(work / "src" / "Lib.rs", "");
    write(work / "src" / "notas.md", "");
    // Hidden, yet its extension matches the pattern used in the list test, so the count of two
    // there shows that hidden names are left out before counting.
    write(work / "src" / ".oculto.rs", "");
    write(dir.path() / "notas.txt", "fuera");
    fs::create_directories(work / "vacia");
    // resize_file needs a file that already exists, so an empty one is created and closed, then
    // stretched to 30,000,000 bytes without writing them.
    std::ofstream big(work / "enorme.log");
    big.close();
    fs::resize_file(work / "enorme.log", 30'000'000);
  }
  // Must stay above work: members are initialised in the order they are declared, and work is
  // built from dir.path().
  test::TempDir dir;
  fs::path work = dir.path() / "trabajo";
};

// Views are checked by their whole text, so a changed refusal, a lost line or a longer cut shows
// up here. The observation is what the model reads, the label is the heading kept with it.
TEST(FolderReads, ViewShowsTheHeadOfFilesInsideTheFolderOnly) {
  Folder f;
  struct Case {
    std::string path;
    std::string observation;
  };
  // A file outside, an absolute path, a folder and a hidden file all get the same words, so the
  // answer does not tell the model that .env exists. Text loses its carriage returns and its last
  // line feed, and a single line of 10,000 characters is cut to 4000.
  const Case cases[] = {
      {"../notas.txt", "(ese archivo no existe dentro de la carpeta activa)"},
      {(f.dir.path() / "notas.txt").string(),
       "(ese archivo no existe dentro de la carpeta activa)"},
      {"src", "(ese archivo no existe dentro de la carpeta activa)"},
      {".env", "(ese archivo no existe dentro de la carpeta activa)"},
      {"crlf.txt", "uno\ndos"},
      {"larga.txt", std::string(4000, 'x')},
      {"foto.png", "(archivo binario: no se muestra su contenido)"},
      {"enorme.log",
       "(archivo de " + platform::format_size(30'000'000) + ": demasiado grande para mirarlo)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The path is sent with a space at each end while the label is expected without them, so the
    // path has to be trimmed before it is both resolved and shown.
    auto [label, observation] =
        read_folder_observation(f.work.string(), ReadTool::view(" " + c.path + " "), {});
    EXPECT_EQ(label, "Principio de «" + c.path + "»");
    EXPECT_EQ(observation, c.observation);
  }
  // Here the limit is by lines: 60 of the 100 are shown, and the text ends on the sixtieth without
  // a line feed.
  auto [label, hundred] = read_folder_observation(f.work.string(), ReadTool::view("cien.txt"), {});
  EXPECT_TRUE(hundred.starts_with("línea 1\n"));
  EXPECT_TRUE(hundred.ends_with("\nlínea 60"));
  // A refused view counts as failed, but an empty listing is a real answer. The two differ only in
  // their wording, so changing either text means checking this function too.
  EXPECT_TRUE(is_failed_read("(archivo binario: no se muestra su contenido)"));
  EXPECT_FALSE(is_failed_read("(ningún archivo)"));
}

TEST(FolderReads, ListShowsVisibleNamesMatchingThePattern) {
  Folder f;
  struct Case {
    ReadTool tool;
    std::string label;
    std::string observation;
  };
  // The pattern ignores case, so *.RS finds Lib.rs and main.rs; notas.md fails it. Sizes are in
  // bytes: "fn main() {}" gives 12. An empty folder and one outside the active folder get
  // different answers.
  const Case cases[] = {
      {ReadTool::list("src", "*.RS"), "Nombres de los archivos *.RS de «src»",
       "2 elementos:\nLib.rs (0 B)\nmain.rs (12 B)"},
      {ReadTool::list("vacia", std::nullopt), "Nombres de los archivos de «vacia»",
       "(ningún archivo)"},
      {ReadTool::list("..", std::nullopt), "Nombres de los archivos de «..»",
       "(esa carpeta no existe dentro de la carpeta activa)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto [label, observation] = read_folder_observation(f.work.string(), c.tool, {});
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(observation, c.observation);
  }
  // An empty path and "." both mean the active folder, and the label then names no path. Folders
  // come first, with a slash and no size. The seven are two folders and five visible files; .env
  // is neither listed nor counted.
  for (std::string dir : {"", "."}) {
    auto [label, observation] =
        read_folder_observation(f.work.string(), ReadTool::list(dir, std::nullopt), {});
    EXPECT_EQ(label, "Nombres de los archivos de la carpeta");
    EXPECT_TRUE(observation.starts_with("7 elementos:\nsrc/\nvacia/\ncien.txt")) << observation;
    EXPECT_EQ(observation.find(".env"), std::string::npos);
  }
  // Starting at 1000 gives each name the same width, so name order is number order. Of f1000 to
  // f1249 the first 200 are shown, up to f1199, and the closing line counts the other 50.
  for (int i = 0; i < 250; ++i) write(f.work / "muchos" / ("f" + std::to_string(1000 + i)), "");
  auto [label, many] =
      read_folder_observation(f.work.string(), ReadTool::list("muchos", std::nullopt), {});
  EXPECT_TRUE(many.starts_with("250 elementos:\nf1000 (0 B)\n"));
  EXPECT_TRUE(many.ends_with("\nf1199 (0 B)\n… y 50 más"));
}

TEST(FolderReads, FindDirsMatchesFoldedNamesAndSkipsPackageFolders) {
  test::TempDir dir;
  auto root = dir.path();
  // One folder for each rule: an exact name, one with an accent that is folded, a partial match,
  // an accent that is not folded, two inside folders the search skips, and one eight levels down.
  for (auto p : {"a/proyectoszq", "b/Proyéctoszq", "c/Mis Proyectoszq", "d/Proyêctoszq",
                 "node_modules/proyectoszq", ".git/proyectoszq", "e/f/g/h/i/j/k/proyectoszq"})
    fs::create_directories(root / p);
  write(root / "a" / "proyectoszq" / "package.json", "{}");
  fs::create_directories(root / "a" / "proyectoszq" / ".git");
  FolderSearchLimits limits;
  limits.time = 500ms;
  auto [label, found] =
      read_folder_observation(root.string(), ReadTool::find_dirs("Proyectos-zq"), {}, limits);
  EXPECT_EQ(label, "Carpetas llamadas «Proyectos-zq»");
  // Exact matches in the order found (folders list in no set order), then partial ones.
  std::string a = (root / "a/proyectoszq").string() + "  (Git, Node)";
  std::string b = (root / "b/Proyéctoszq").string();
  std::string c = (root / "c/Mis Proyectoszq").string();
  EXPECT_TRUE(found.starts_with(a + "\n" + b + "\n" + c) ||
              found.starts_with(b + "\n" + a + "\n" + c))
      << found;
  EXPECT_EQ(found.find("node_modules"), std::string::npos);
  EXPECT_EQ(found.find(".git/"), std::string::npos);
  EXPECT_EQ(found.find("Proyêctoszq"), std::string::npos);
  EXPECT_EQ(found.find("/k/"), std::string::npos) << "eight levels down is past the depth";

  // This name has nothing left once folded. An empty key is contained in any name, so it has to
  // find nothing instead of matching each folder.
  auto [_, none] = read_folder_observation(root.string(), ReadTool::find_dirs("--"), {}, limits);
  EXPECT_EQ(none, "(no se ha encontrado ninguna carpeta llamada «--»)");
}

// The key drops case, spaces, hyphens and underscores but keeps digits. An acute accent on a vowel
// goes, while ê and ñ stay as letters of their own: "ÑANDÚ_2" becomes "ñandu2".
TEST(FolderReads, SearchKeys) {
  struct Case {
    std::string name, key;
  };
  const Case cases[] = {{"Mis-Proyectos", "misproyectos"},
                        {"mis proyectos", "misproyectos"},
                        {"Proyéctos", "proyectos"},
                        {"Proyêctos", "proyêctos"},
                        {"ÑANDÚ_2", "ñandu2"},
                        {"--", ""}};
  for (const auto& c : cases) EXPECT_EQ(folder_search_key(c.name), c.key) << c.name;
}

TEST(FolderReads, AReadIsRecordedAndStartsTheNextStep) {
  sessions::testing::LocalState local;
  Folder f;
  std::vector<std::string> steps;
  std::mutex mutex;
  // Records the next steps instead of asking a model.
  struct StepsEngine final : Engine {
    std::vector<std::string>& steps;
    std::mutex& mutex;
    StepsEngine(std::vector<std::string>& s, std::mutex& m) : steps(s), mutex(m) {}
    void start_agent_step(const std::shared_ptr<AppState>&, const std::string& id, ai::Provider,
                          const std::string&, std::chrono::milliseconds delay) override {
      std::lock_guard lock(mutex);
      // The delay is recorded with the id, so the "/0" expected below shows that the step after a
      // read starts without waiting.
      steps.push_back(id + "/" + std::to_string(delay.count()));
    }
  };
  local.state->engine = std::make_shared<StepsEngine>(steps, mutex);
  auto make = [&] {
    return *local.state->activities->create_activity(
        f.work.string(), activities::Origin::ai(ai::Provider::Gemini, "m"), "mira", std::nullopt,
        activities::ActivityStatus::AwaitingConfirmation, "t");
  };
  auto a = make();
  perform_read_request(local.state, a.id, ReadTool::view("foto.png"), ai::Provider::Gemini, "m");
  auto after = local.state->activities->get_activity(a.id);
  // A read that fails is still recorded, marked as not allowed, and the next step still starts, so
  // the model can react to the refusal. The activity goes from awaiting confirmation to
  // interpreting.
  ASSERT_EQ(after->reads.size(), 1u);
  EXPECT_FALSE(after->reads[0].allowed);
  EXPECT_TRUE(after->agent.needs_check);
  EXPECT_EQ(after->status, activities::ActivityStatus::Interpreting);
  EXPECT_EQ(after->title, kReadingTitle);
  EXPECT_EQ(steps, std::vector<std::string>{a.id + "/0"});

  // The flag is raised before the read is performed. Nothing may be recorded then, and the count
  // of steps stays at the one left by the first activity.
  auto cancelled = make();
  local.state->activities->activity_cancel_flag(cancelled.id)->store(true);
  perform_read_request(local.state, cancelled.id, ReadTool::view("crlf.txt"), ai::Provider::Gemini,
                       "m");
  EXPECT_TRUE(local.state->activities->get_activity(cancelled.id)->reads.empty());
  EXPECT_EQ(steps.size(), 1u);
}

}  // namespace
}  // namespace tevask::engine
