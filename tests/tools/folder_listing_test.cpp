/*
 * Checks the listing of a folder: the parent worked out from the path's text, the order and form
 * of the entries, the refusals, and the cap on their number. The tests build small folders on disk
 * and compare the entries as JSON, so field names and field order are checked along with the
 * values. An entry left out, for its name or for the cap, is counted in omitted.
 */
#include "tools/folder_listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/json_text.hpp"
#include "support/temp_dir.hpp"
#include "tools/path_text.hpp"

namespace tevask::tools {
namespace {

namespace fs = std::filesystem;

TEST(FolderListing, ParentsAsText) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
  };
  // The parent is a matter of text, not of the disk: empty and "." parts are dropped, but ".."
  // counts as an ordinary name, so "/a/b/.." has the parent "/a/b". A backslash is part of a name.
  const Case cases[] = {
      {"/", std::nullopt},     {"//", std::nullopt},     {"/home", "/"},
      {"/home/ana/", "/home"}, {"/home/ana/.", "/home"}, {"/home/./ana", "/home"},
      {"/a/b/..", "/a/b"},     {"/a//b", "/a"},          {"/a\\b", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_text(c.path), c.parent) << c.path;
}

TEST(FolderListing, EntriesFoldersFirstByLowerCasedName) {
  test::TempDir tmp;
  const auto dir = tmp.path();
  fs::create_directory(dir / "zeta");
  fs::create_directory(dir / "Alfa");
  // The temporary stream closes at the end of the statement, so the five bytes are in the file
  // before its size is read.
  std::ofstream(dir / "B.txt") << "12345";
  std::ofstream(dir / "a.txt") << "1";
  std::ofstream(dir / ".oculto") << "";
  fs::create_directory_symlink(dir / "zeta", dir / "enlace");
  ::mkfifo((dir / "tubo").c_str(), 0600);
  // This is the one entry that JSON text could not carry as it is; it is left out and makes
  // omitted 1.
  std::ofstream(dir / "roto\xff") << "";  // a name that is not UTF-8

  auto listing = list_folder(dir.string() + "/");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, dir.string() + "/") << "kept as given";
  EXPECT_EQ(listing->parent, dir.parent_path().string());
  EXPECT_EQ(listing->omitted, 1u);
  // Lower-casing puts a.txt before B.txt, where plain byte order would reverse them. The link to a
  // folder is not followed: it sorts among the files, with size 0.
  EXPECT_EQ(test::json_text(listing->entries),
            R"([{"name":"Alfa","directory":true,"size":0,"link":false},)"
            R"({"name":"zeta","directory":true,"size":0,"link":false},)"
            R"({"name":".oculto","directory":false,"size":0,"link":false},)"
            R"({"name":"a.txt","directory":false,"size":1,"link":false},)"
            R"({"name":"B.txt","directory":false,"size":5,"link":false},)"
            R"({"name":"enlace","directory":false,"size":0,"link":true},)"
            R"({"name":"tubo","directory":false,"size":0,"link":false}])");
  EXPECT_TRUE(json::to_text(*listing).starts_with(R"({"path":)"));
}

TEST(FolderListing, RefusalsAndTheCap) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "archivo") << "x";
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"", "Selecciona una ruta absoluta."},
      {"relativa/sub", "Selecciona una ruta absoluta."},
      {(tmp.path() / "archivo").string(),
       "No se pudo leer la carpeta: Not a directory (os error 20)"},
      {(tmp.path() / "falta").string(),
       "No se pudo leer la carpeta: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_folder(c.path), fail(c.error)) << c.path;

  fs::create_directory(tmp.path() / "vacia");
  auto empty = list_folder((tmp.path() / "vacia").string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->omitted, 0u);
  EXPECT_EQ(list_folder("/")->parent, std::nullopt);

  // The folder was listed while empty above and is filled only now. Five files under a cap of 3
  // give three entries and two omitted.
  for (int i = 0; i < 5; ++i) std::ofstream(tmp.path() / "vacia" / std::to_string(i)) << "";
  auto capped = list_folder((tmp.path() / "vacia").string(), 3);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->entries.size(), 3u);
  EXPECT_EQ(capped->omitted, 2u);
}

}  // namespace
}  // namespace tevask::tools
