/*
 * Runs the agent's file tools on a temporary project tree: reading a window of lines, searching
 * text, creating files and editing them. The fixture puts an "outside" folder beside the project
 * root, so tests can plant links that leave the project and then check what happened there. Tools
 * are called by name with JSON arguments through run(), or directly as functions. Some tests
 * install hooks that move the search's clock or change the disk in the middle of a call; these
 * hooks capture locals by reference, so they are cleared as soon as the call returns.
 */
#include "agent/file_tools.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "agent/paths.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::agent {
namespace {

namespace fs = std::filesystem;
using test::slurp;

// Creates missing parent folders and replaces existing content. Binary mode keeps line ends and
// odd bytes as given, and the temporary stream closes at the end of its statement, so the text is
// in the file before the tool under test runs.
void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Both ends are included and the last line gets its end too: 1 to 3 gives "l1\nl2\nl3\n". Callers
// comparing with a tool's answer drop that final newline.
std::string numbered_lines(int from, int to, std::string_view end = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "l" + std::to_string(i) + std::string(end);
  return out;
}

// A set, because directory iteration has no fixed order and neither do the matches of a search
// over several files. Repeated lines collapse into one.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

// Looks at the direct children of the folder, not below them, for names starting with ".tmp" that
// an edit left behind.
std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".tmp")) out.push_back(e.path().string());
  return out;
}

// GoogleTest builds a new fixture for each test, so files and links planted by one are not seen by
// the next.
class FileTools : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() / "project";
    outside = tmp.path() / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
  }
  Result<std::string> run(std::string_view tool, Json args) {
    return run_file_tool(tool, root, args);
  }
  test::TempDir tmp;
  fs::path root, outside;
};

TEST_F(FileTools, LeerLineasReadsAWindowOfLinesFromTheGivenLine) {
  put(root / "lines.txt", numbered_lines(1, 200));
  put(root / "crlf.txt", "a\r\nb\r\n\r\nc");
  put(root / "long.txt", std::string(12'000, 'x'));
  struct Case {
    const char* name;
    Json args;
    Result<std::string> expected;
  };
  auto first160 = numbered_lines(1, 160);
  first160.pop_back();
  auto tail = numbered_lines(150, 200);
  tail.pop_back();
  // A line given as text, as a fraction or as a negative number falls back to 1 instead of
  // failing; even 150.0 does, being a floating-point value. UINT64_MAX checks that a huge start
  // gives an empty text and does not wrap round to the beginning.
  const Case cases[] = {
      {"line 0 starts at the first", {{"ruta", "lines.txt"}, {"linea", 0}}, first160},
      {"line 1 starts at the first", {{"ruta", "lines.txt"}, {"linea", 1}}, first160},
      {"to the last line", {{"ruta", "lines.txt"}, {"linea", 150}}, tail},
      {"the last line alone", {{"ruta", "lines.txt"}, {"linea", 200}}, std::string("l200")},
      {"past the end", {{"ruta", "lines.txt"}, {"linea", 201}}, std::string()},
      {"far past the end", {{"ruta", "lines.txt"}, {"linea", UINT64_MAX}}, std::string()},
      {"a negative line counts as 1", {{"ruta", "lines.txt"}, {"linea", -4}}, first160},
      {"a text line counts as 1", {{"ruta", "lines.txt"}, {"linea", "150"}}, first160},
      {"a fractional line counts as 1", {{"ruta", "lines.txt"}, {"linea", 150.0}}, first160},
      {"no line counts as 1", {{"ruta", "lines.txt"}}, first160},
      {"windows line ends", {{"ruta", "crlf.txt"}, {"linea", 1}}, std::string("a\nb\n\nc")},
      {"cut at 10000 characters",
       {{"ruta", "long.txt"}, {"linea", 1}},
       std::string(10'000, 'x') + "…"},
      {"a folder", {{"ruta", "sub"}, {"linea", 1}}, fail(std::string(kNotRegularFile))},
      {"no path", {{"linea", 1}}, fail(std::string(kPathRefused))},
      {"a path that is no text", {{"ruta", 7}, {"linea", 1}}, fail(std::string(kPathRefused))},
      {"arguments that are no object", Json::array(), fail(std::string(kPathRefused))},
  };
  for (const auto& c : cases) EXPECT_EQ(run("leer_lineas", c.args), c.expected) << c.name;
}

TEST_F(FileTools, BuscarTextoFindsLinesInReadableFilesOnly) {
  // The second line ends in \r\n, and the expected match carries no \r.
  put(root / "src" / "a.txt", "uno\nla clave aquí\r\ntres clave\n");
  put(root / "b.txt", "clave");
  put(root / "Dist" / "d.txt", "clave");  // the skipped names are case-sensitive
  // This line has 305 characters. The result keeps 180 of them, "clave" and 175 y's, and adds an
  // ellipsis.
  put(root / "long.txt", "clave" + std::string(300, 'y'));
  put(root / "deep" / "er" / "est.txt", "x\n\nclave\n");
  // Passed over: hidden, private, heavy folders, links, files the reader refuses, odd names.
  put(root / ".hidden" / "x.txt", "clave");
  put(root / ".env", "clave");
  put(root / "secrets.json", "clave");
  put(root / "conf" / "server.key", "clave");
  for (const char* heavy : {"node_modules", "target", "vendor", "dist"})
    put(root / heavy / "m.txt", "clave");
  put(outside / "o.txt", "clave");
  // Following this link would bring in the match planted in outside/o.txt.
  fs::create_directory_symlink(outside, root / "link_out");
  fs::create_symlink(root / "b.txt", root / "file_link");
  // The explicit length keeps the NUL byte; built from the literal alone, the string would stop
  // before it and the file would be plain text.
  put(root / "bin.dat", std::string("clave\0", 6));
  // A lone \xe9 is "é" in Latin-1 but not valid UTF-8.
  put(root / "latin.txt", "clave caf\xe9");
  // Five bytes more than kMaxTextBytes.
  put(root / "big.txt", "clave" + std::string(kMaxTextBytes, 'z'));
  // A line break in the name would split one match over two lines of the answer.
  put(root / "ctl\nname.txt", "clave");
  put(root / "bad\xff.txt", "clave");
  // A needle across a line break matches no line.
  put(root / "split.txt", "cla\nve");

  auto r = buscar_texto(root, "clave");
  ASSERT_TRUE(r) << r.error();
  const std::set<std::string> expected{
      "src/a.txt:2 la clave aquí",
      "src/a.txt:3 tres clave",
      "b.txt:1 clave",
      "Dist/d.txt:1 clave",
      "long.txt:1 clave" + std::string(175, 'y') + "…",
      "deep/er/est.txt:3 clave",
  };
  // Comparing the whole set also catches a match from a file that should have been passed over.
  EXPECT_EQ(lines_of(*r), expected) << *r;
  EXPECT_EQ(buscar_texto(root, "la\nclave"), "Sin coincidencias.");
  EXPECT_EQ(buscar_texto(root, "no está en ningún sitio"), "Sin coincidencias.");
  EXPECT_EQ(buscar_texto(root, "CLAVE"), "Sin coincidencias.");  // case-sensitive
}

TEST_F(FileTools, BuscarTextoStopsAtItsLimits) {
  std::string many;
  // 45 matching lines against a limit of 40, so the last five must not appear.
  for (int i = 1; i <= 45; ++i) many += "match " + std::to_string(i) + "\n";
  put(root / "many.txt", many);
  auto r = buscar_texto(root, "match");
  ASSERT_TRUE(r);
  std::string expected;
  for (int i = 1; i <= 40; ++i)
    expected += (i > 1 ? "\n" : "") + std::string("many.txt:") + std::to_string(i) + " match " +
                std::to_string(i);
  EXPECT_EQ(*r, expected);  // 40 and no note

  // Every entry counts, empty files and folders alike.
  for (int i = 0; i < 5'001; ++i) {
    // Constructing the stream is enough to create the empty file. These 5,001 files, with "sub"
    // and many.txt, take the walk past its entry limit.
    std::ofstream(root / "sub" / ("e" + std::to_string(i)));
  }
  auto partial = buscar_texto(root, "nothing matches this");
  ASSERT_TRUE(partial);
  // With nothing found and the walk cut short, the note stands alone in place of "Sin
  // coincidencias.", which would claim a complete search.
  EXPECT_EQ(*partial, "Búsqueda parcial.");
}

// The time rule counts whole seconds: 2.2 s in, the search goes on; past 3 s it stops with
// what it found. The test moves the search's clock, so the machine's speed plays no part.
TEST_F(FileTools, BuscarTextoStopsOnceMoreThanTwoWholeSecondsHavePassed) {
  for (int i = 0; i < 6; ++i) put(root / "sub" / ("f" + std::to_string(i)), "clave");
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> passed_ms{0};
  // Time stands still for the search except when the moment hook below adds to passed_ms.
  set_clock_hook([&] { return start + std::chrono::milliseconds(passed_ms.load()); });
  int entry = 0;
  set_moment_hook([&](Moment m) {
    if (m != Moment::SearchEntry) return;
    ++entry;
    // 2,200 ms counts as 2 whole seconds, not more than two. The 900 ms added at entry 4 make
    // 3,100 ms, which counts as 3 and ends the search before that file is read.
    if (entry == 2) passed_ms += 2'200;
    if (entry == 4) passed_ms += 900;
  });
  auto r = buscar_texto(root, "clave");
  // Cleared before the assertion, since a failing ASSERT returns from the test and would leave
  // hooks pointing at dead locals.
  set_moment_hook(nullptr);
  set_clock_hook(nullptr);
  ASSERT_TRUE(r);
  // Entry 1 is the folder "sub"; its files 2 and 3 are searched 2.2 s in, entry 4 at 3.1 s is
  // not.
  auto lines = lines_of(*r);
  // Two matching files and the closing note. Which files they are depends on directory order, so
  // their names are not checked.
  EXPECT_EQ(lines.size(), 3u) << *r;
  EXPECT_TRUE(lines.contains("Búsqueda parcial.")) << *r;
  EXPECT_TRUE(r->ends_with("\nBúsqueda parcial.")) << *r;
}

TEST_F(FileTools, BuscarTextoRefusesAPrivateFolderAndReportsAMissingOne) {
  fs::create_directories(root / ".git");
  EXPECT_EQ(buscar_texto(root / ".git", "x"), fail(std::string("Carpeta privada.")));
  // This folder was never created, yet the answer is the refusal and not a missing-file error: the
  // name is judged first, and without regard to case.
  EXPECT_EQ(buscar_texto(root / "sub" / ".Aws", "x"), fail(std::string("Carpeta privada.")));
  auto missing = buscar_texto(root / "missing", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::strerror(ENOENT));
  // A folder that is a link to a secret one shows nothing of it.
  put(tmp.path() / ".ssh" / "id", "clave");
  fs::create_directory_symlink(tmp.path() / ".ssh", tmp.path() / "innocent");
  // The link's own name is harmless, so the result depends on where it leads.
  EXPECT_EQ(buscar_texto(tmp.path() / "innocent", "clave"), "Sin coincidencias.");
}

// A file with another link may be a secret linked in from anywhere on the same file system:
// without the user's approval it is not read, and a search passes over it.
TEST_F(FileTools, FilesWithAnotherLinkAreReadOnlyWithApproval) {
  put(outside / "id_clave", "clave secreta\n");
  // A hard link has no target to resolve: both names are equal entries for the same file, so
  // resolving the path shows nothing odd. Hard links need one file system, which holds here as
  // both folders are in the same temporary directory.
  fs::create_hard_link(outside / "id_clave", root / "notas.txt");
  put(root / "propio.txt", "clave propia\n");
  EXPECT_EQ(leer_lineas(root, "notas.txt", 1, Approval::None), fail(std::string(kLinkedFile)));
  EXPECT_EQ(leer_lineas(root, "notas.txt", 1, Approval::Given), "clave secreta");
  EXPECT_EQ(leer_lineas(root, "propio.txt", 1, Approval::None), "clave propia");
  EXPECT_TRUE(read_needs_approval(root, "notas.txt"));
  EXPECT_FALSE(read_needs_approval(root, "propio.txt"));
  // The linked file is passed over without an error or a note, and the rest of the search goes on.
  EXPECT_EQ(buscar_texto(root, "clave", Approval::None), "propio.txt:1 clave propia");
  EXPECT_EQ(lines_of(*buscar_texto(root, "clave", Approval::Given)),
            (std::set<std::string>{"propio.txt:1 clave propia", "notas.txt:1 clave secreta"}));
}

TEST_F(FileTools, CrearArchivoCreatesOnlyANewFileAndVerifiesIt) {
  // The answer repeats the path as the caller wrote it, with "./" and the double slash. The 5
  // bytes are "hola" and the newline.
  auto r = run("crear_archivo", {{"ruta", "./sub//nuevo.txt"}, {"contenido", "hola\n"}});
  EXPECT_EQ(r, std::string("Escritura verificada en ./sub//nuevo.txt (5 bytes)."));
  EXPECT_EQ(slurp(root / "sub" / "nuevo.txt"), "hola\n");

  put(root / "exists.txt", "old");
  auto again = crear_archivo(root, "exists.txt", "new");
  EXPECT_EQ(again, fail(std::string(std::strerror(EEXIST))));
  EXPECT_EQ(slurp(root / "exists.txt"), "old");

  // A dangling link under the name would carry an ordinary create outside.
  fs::create_symlink(outside / "planted.txt", root / "trap.txt");
  EXPECT_EQ(crear_archivo(root, "trap.txt", "x"), fail(std::string(kPathRefused)));
  // exists() follows links, so this looks at the place where the write would have landed.
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));

  // A missing parent folder is refused, not created.
  EXPECT_EQ(crear_archivo(root, "missing/x.txt", "x"), fail(std::string(kPathRefused)));
  EXPECT_EQ(crear_archivo(root, ".env.local", "x"), fail(std::string(kPathRefused)));
  EXPECT_FALSE(fs::exists(root / ".env.local"));
}

TEST_F(FileTools, CrearArchivoNeverWritesThroughAFolderSwappedForALink) {
  // The swap happens inside the call, after the path has been resolved while "sub" was still a
  // real folder. A write that simply reused the path would then land in outside.
  set_moment_hook([&](Moment m) {
    if (m != Moment::Canonicalised) return;
    fs::rename(root / "sub", root / "sub_old");
    fs::create_directory_symlink(outside, root / "sub");
  });
  auto r = crear_archivo(root, "sub/x.txt", "x");
  set_moment_hook(nullptr);
  EXPECT_EQ(r, fail(std::string(kPathRefused)));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(FileTools, EditarArchivoReplacesOneUniqueOccurrence) {
  struct Case {
    const char* name;
    std::string text, antes, despues;
    Result<std::string> expected;
    std::string after;  // the file afterwards
  };
  // The count is the size of the whole file after the edit, not of the replacement: "uno 2 tres"
  // gives 10.
  auto verified = [](std::size_t n) {
    return "Escritura verificada en f.txt (" + std::to_string(n) + " bytes).";
  };
  const std::string not_once = "El texto original no aparece exactamente una vez.";
  // In "aaa" the text "aa" fits at positions 0 and 1, but the two overlap and count as one, so the
  // first is replaced and "ba" remains. The too-large case starts at exactly kMaxTextBytes, and
  // swapping one X for two Y's takes it one byte over.
  const Case cases[] = {
      {"once", "uno dos tres", "dos", "2", verified(10), "uno 2 tres"},
      {"twice", "uno dos uno", "uno", "1", fail(not_once), "uno dos uno"},
      {"absent", "uno", "cuatro", "4", fail(not_once), "uno"},
      {"empty", "uno", "", "x", fail(not_once), "uno"},
      {"the same text", "uno dos", "dos", "dos", verified(7), "uno dos"},
      {"deleting", "uno dos", " dos", "", verified(3), "uno"},
      {"overlapping counts once", "aaa", "aa", "b", verified(2), "ba"},
      {"too large", std::string(kMaxTextBytes - 1, 'a') + "X", "X", "YY",
       fail(std::string("El archivo resultante es demasiado grande.")),
       std::string(kMaxTextBytes - 1, 'a') + "X"},
  };
  for (const auto& c : cases) {
    // Written afresh for every case, so no case depends on the edit before it.
    put(root / "f.txt", c.text);
    EXPECT_EQ(editar_archivo(root, "f.txt", c.antes, c.despues), c.expected) << c.name;
    EXPECT_EQ(slurp(root / "f.txt"), c.after) << c.name;
    // Checked after refused edits as well as successful ones.
    EXPECT_TRUE(temp_files(root).empty()) << c.name;
  }
  EXPECT_EQ(editar_archivo(root, "sub", "a", "b"), fail(std::string(kNotRegularFile)));
}

TEST_F(FileTools, EditarArchivoKeepsThePermissionsAndReplacesTheFileWhole) {
  put(root / "f.txt", "modo viejo");
  ASSERT_EQ(::chmod((root / "f.txt").c_str(), 0640), 0);
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat before {};
  ASSERT_EQ(::stat((root / "f.txt").c_str(), &before), 0);
  ASSERT_TRUE(editar_archivo(root, "f.txt", "viejo", "nuevo"));
  struct stat after {};
  ASSERT_EQ(::stat((root / "f.txt").c_str(), &after), 0);
  // The mask drops the file-type bits that st_mode also carries and keeps the permission bits,
  // including setuid, setgid and sticky.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);  // renamed over, never written in place
  EXPECT_EQ(slurp(root / "f.txt"), "modo nuevo");
}

// Another program writes the file while the edit is under way: its text wins, the edit fails.
TEST_F(FileTools, EditarArchivoRacingAChangeLeavesTheOtherWriteInPlace) {
  put(root / "f.txt", "uno dos");
  set_moment_hook([&](Moment m) {
    // Runs inside the edit, just before it compares the file with what it read at the start. The
    // new text still holds "dos" exactly once, so the refusal comes from the change itself and not
    // from the uniqueness rule.
    if (m == Moment::BeforeRecheck) put(root / "f.txt", "uno dos tres");
  });
  auto r = editar_archivo(root, "f.txt", "dos", "2");
  set_moment_hook(nullptr);
  EXPECT_EQ(r, fail(std::string("El archivo ha cambiado durante la edición.")));
  EXPECT_EQ(slurp(root / "f.txt"), "uno dos tres");
  EXPECT_TRUE(temp_files(root).empty());
}

TEST_F(FileTools, EditarArchivoRefusesLinksAndSecrets) {
  put(outside / "o.txt", "uno");
  fs::create_symlink(outside / "o.txt", root / "o.txt");
  put(root / "sub" / "id_rsa", "uno");
  // Both files contain "uno" exactly once, so the edits would succeed if the path were accepted.
  EXPECT_EQ(editar_archivo(root, "o.txt", "uno", "dos"), fail(std::string(kPathRefused)));
  EXPECT_EQ(editar_archivo(root, "sub/id_rsa", "uno", "dos"), fail(std::string(kPathRefused)));
  // Reads the link's target directly, to show that the refused edit did not reach it.
  EXPECT_EQ(slurp(outside / "o.txt"), "uno");
  EXPECT_EQ(slurp(root / "sub" / "id_rsa"), "uno");
}

}  // namespace
}  // namespace tevask::agent
