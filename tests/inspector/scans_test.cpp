// The folder scans on generated trees, with the scan limits given through their seam.
#include "inspector/scans.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "inspector/inspection.hpp"
#include "support/git_repo.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::inspector {
namespace {

namespace fs = std::filesystem;
using test::put;
using namespace std::chrono_literals;

// Sets access and modification time to the given number of whole days ago. The extra minute puts
// the age just past the day boundary: 2 days become 172,860 seconds, which still count as 2 whole
// days.
void age(const fs::path& path, std::int64_t days) {
  auto when = static_cast<time_t>(std::time(nullptr) - days * 86'400 - 60);
  utimbuf times{when, when};
  ::utime(path.c_str(), &times);
}

// The part of a result row that a test can write out in full. The id holds the temporary path, so
// the tests check it separately where it matters.
struct Row {
  std::string name;
  std::string detail;
  std::uint64_t value;
  bool operator==(const Row&) const = default;
};
// Keeps the rows in the order of the result, so comparing the vectors checks the sorting too.
std::vector<Row> rows_of(const InspectionResult& r) {
  std::vector<Row> out;
  for (const auto& row : r.rows) out.push_back({row.name, row.detail, row.value});
  return out;
}
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Row; a failed
// comparison then shows the fields instead of raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.name << ", " << r.detail << ", " << r.value << "}";
}

// Runs an inspection without a scan id. The limits default to the normal ones, and a test lowers
// just the one it wants to reach.
Result<InspectionResult> inspect(const fs::path& folder, InspectionKind kind,
                                 std::optional<std::string> other = std::nullopt,
                                 const ScanLimits& limits = {}) {
  return run_inspection(folder.string(), kind, other, std::nullopt, limits);
}

TEST(FolderScans, EveryKindChecksTheFolderFirst) {
  test::TempDir tmp;
  put(tmp.path() / "archivo", "x");
  for (std::size_t k = 0; k < kInspectionKinds.size(); ++k) {
    // The index doubles as the enumerator, so the failure text names the right kind only while the
    // table of names and the enum keep the same order.
    auto kind = static_cast<InspectionKind>(k);
    for (std::string folder : {std::string("relativa"), std::string(""),
                               (tmp.path() / "archivo").string(), (tmp.path() / "falta").string()})
      EXPECT_EQ(run_inspection(folder, kind, std::nullopt, "id-" + folder),
                fail("Selecciona una carpeta válida."))
          << kInspectionKinds[k] << " " << folder;
  }
  EXPECT_EQ(tools::scan_progress("id-relativa", false), std::nullopt)
      << "refused before registering";
}

TEST(FolderScans, DuplicatesByContentLargestFirst) {
  test::TempDir tmp;
  const auto& d = tmp.path();
  put(d / "a.txt", "igual");
  put(d / "b" / "a.txt", "igual");
  put(d / "c.txt", "igual");
  put(d / "vacio1", "");
  put(d / "vacio2", "");
  put(d / "grande1", "0123456789");
  put(d / "grande2", "0123456789");
  put(d / "mismo-tamano", "diferente");  // 9 bytes, no other content like it
  // Also 9 bytes, so this file and the one before share a size and only their content keeps them
  // out of the result.
  put(d / "otro-tamano", "distinto!");
  fs::create_directory_symlink(d / "b", d / "enlace");  // counted, never followed
  ::mkfifo((d / "tubo").c_str(), 0600);                 // counted, never opened
  auto r = inspect(d, InspectionKind::Duplicates);
  ASSERT_TRUE(r) << r.error();
  // A group of equal files gives one row fewer than it has files, since the first by path is the
  // one the others are compared with: three files with "igual" give two rows of 5 bytes. Empty
  // files count as equal to each other and come last with 0.
  EXPECT_EQ(rows_of(*r), (std::vector<Row>{{"grande2", "Igual a grande1", 10},
                                           {"b/a.txt", "Igual a a.txt", 5},
                                           {"c.txt", "Igual a a.txt", 5},
                                           {"vacio2", "Igual a vacio1", 0}}));
  EXPECT_EQ(r->rows[1].id, (d / "b" / "a.txt").string());
  EXPECT_EQ(r->omitted, 2u);
  EXPECT_EQ(r->context, "");
  // Pins the whole serialized row, including the fields a duplicate leaves unset: bytes is written
  // as null and state as an empty string, not left out.
  EXPECT_EQ(
      test::json_text(r->rows[0]),
      R"({"id":")" + (d / "grande2").string() +
          R"(","name":"grande2","detail":"Igual a grande1","value":10,"bytes":null,"state":""})");
}

TEST(FolderScans, AtMostTwoThousandRowsAllStillHashed) {
  test::TempDir tmp;
  // One content in 2003 files makes 2002 duplicates: 2000 fill the rows and the remaining 2 are
  // only counted as omitted.
  for (int i = 0; i < 2003; ++i) put(tmp.path() / ("f" + std::to_string(i)), "x");
  auto r = inspect(tmp.path(), InspectionKind::Duplicates);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->rows.size(), 2000u);
  EXPECT_EQ(r->omitted, 2u);
}

TEST(FolderScans, NodeModulesWithTheirAgeAndSize) {
  test::TempDir tmp;
  const auto& d = tmp.path();
  put(d / "viejo" / "node_modules" / "pkg" / "index.js", "12345");
  put(d / "viejo" / "node_modules" / "pkg" / "node_modules" / "dep" / "a.js", "123");
  put(d / "nuevo" / "node_modules" / "x.js", "1");
  put(d / "Node_Modules" / "x.js", "1");  // another spelling is no match
  put(d / "futuro" / "node_modules" / "y.js", "1");
  // The times are set after all files are written, because creating an entry in a folder renews
  // that folder's modification time.
  age(d / "viejo" / "node_modules", 100);
  age(d / "nuevo" / "node_modules", 2);
  auto ahead = static_cast<time_t>(std::time(nullptr) + 86'400);
  utimbuf future{ahead, ahead};
  ::utime((d / "futuro" / "node_modules").c_str(), &future);

  auto r = inspect(d, InspectionKind::Modules);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ(r->rows[0].id, (d / "viejo" / "node_modules").string());
  EXPECT_EQ(r->rows[0].name, r->rows[0].id);
  EXPECT_EQ(r->rows[0].detail, "Último cambio en el directorio");
  EXPECT_EQ(r->rows[0].value, 100u);
  // 5 bytes of index.js plus 3 of the nested a.js. The nested folder gets no row of its own here,
  // so its bytes are not listed twice.
  EXPECT_EQ(r->rows[0].bytes, 8u) << "a nested node_modules counts in the outer one";
  EXPECT_EQ(r->rows[1].value, 2u);
  EXPECT_EQ(r->omitted, 1u) << "a change in the future";

  // A folder that is itself node_modules lists only those inside it.
  auto inner = inspect(d / "viejo" / "node_modules", InspectionKind::Modules);
  // The starting folder is left out although its own name matches; the one under pkg, hidden
  // inside the outer one before, now gets the row.
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->rows.size(), 1u);
  EXPECT_EQ(inner->rows[0].id, (d / "viejo" / "node_modules" / "pkg" / "node_modules").string());
}

TEST(FolderScans, CompareTwoTrees) {
  test::TempDir tmp;
  const auto a = tmp.path() / "a", b = tmp.path() / "b";
  put(a / "igual.txt", "misma");
  put(b / "igual.txt", "misma");
  put(a / "contenido.txt", "uno");
  put(b / "contenido.txt", "dos");
  put(a / "tam.txt", "corto");
  put(b / "tam.txt", "mucho más largo");
  put(a / "sub" / "solo.txt", "1");
  put(b / "otra" / "solo.txt", "22");
  // An empty folder found on one side only gives no row: the comparison reports files.
  fs::create_directories(a / "vacia");
  auto r = inspect(a, InspectionKind::Compare, b.string());
  ASSERT_TRUE(r) << r.error();
  // Differences seen from the first folder come first, ordered by path, and the files found only
  // in the second follow. When both sides have the file, the value is the size in the first:
  // tam.txt shows 5, the length of "corto".
  EXPECT_EQ(rows_of(*r), (std::vector<Row>{{"contenido.txt", "Contenido distinto", 3},
                                           {"sub/solo.txt", "Solo en la primera", 1},
                                           {"tam.txt", "Tamaño distinto", 5},
                                           {"otra/solo.txt", "Solo en la segunda", 2}}));
  // A file missing from the first folder is identified by its path in the second, the only place
  // where it exists.
  EXPECT_EQ(r->rows.back().id, (b / "otra" / "solo.txt").string());

  fs::create_directories(tmp.path() / "e1");
  fs::create_directories(tmp.path() / "e2");
  auto empty = inspect(tmp.path() / "e1", InspectionKind::Compare, (tmp.path() / "e2").string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(empty->omitted, 0u);

  // A second folder that was not given has its own message; an empty or relative one is refused as
  // invalid.
  EXPECT_EQ(inspect(a, InspectionKind::Compare), fail("Elige la segunda carpeta."));
  EXPECT_EQ(inspect(a, InspectionKind::Compare, ""), fail("Revisa la segunda carpeta."));
  EXPECT_EQ(inspect(a, InspectionKind::Compare, "b"), fail("Revisa la segunda carpeta."));
  // The first folder is walked, and held to the limits, before the second is looked at.
  EXPECT_EQ(inspect(a, InspectionKind::Compare, std::nullopt, {.max_entries = 3}),
            fail("La carpeta es muy grande. Selecciona una subcarpeta para completar el "
                 "análisis."));
}

TEST(FolderScans, TheEntryAndTimeLimits) {
  test::TempDir tmp;
  for (int i = 0; i < 8; ++i) put(tmp.path() / std::to_string(i), std::to_string(i));
  const std::string too_large =
      "La carpeta es muy grande. Selecciona una subcarpeta para completar el análisis.";
  // Nine entries with the folder itself: exactly the limit passes, one more fails.
  EXPECT_TRUE(inspect(tmp.path(), InspectionKind::Duplicates, std::nullopt, {.max_entries = 9}));
  EXPECT_EQ(inspect(tmp.path(), InspectionKind::Duplicates, std::nullopt, {.max_entries = 8}),
            fail(too_large));
  // A limit of -1 ms has already run out when the scan starts, so the time check is reached
  // without a slow tree. It gives the same message as too many entries.
  EXPECT_EQ(inspect(tmp.path(), InspectionKind::Modules, std::nullopt,
                    {.max_time = std::chrono::milliseconds(-1)}),
            fail(too_large));
}

TEST(FolderScans, TheReadBudgetOverSparseFiles) {
  test::TempDir tmp;
  // Three files of 768 MiB that take no room: 2 GiB of reading runs out in the third.
  for (const char* name : {"a", "b", "c"}) {
    // The temporary stream closes at the end of this statement, so the file exists before it is
    // resized. All three get the same size, which makes them possible duplicates whose content has
    // to be read.
    std::ofstream(tmp.path() / name) << "";
    fs::resize_file(tmp.path() / name, std::uint64_t{768} << 20);
  }
  // Reading this much can take long, so the time limit is moved out of the way; otherwise its
  // message could come before that of the read budget. Two files use 1536 MiB, leaving 512 of the
  // 2048 for the third.
  auto r = inspect(tmp.path(), InspectionKind::Duplicates, std::nullopt,
                   {.max_time = std::chrono::hours(1)});
  EXPECT_EQ(r, fail("Se alcanzó el límite de lectura de 2 GB. Prueba en una subcarpeta."));
}

TEST(FolderScans, CheckpointsPublishProgressAndObeyACancel) {
  test::TempDir tmp;
  put(tmp.path() / "a", std::string(200'000, 'a'));
  put(tmp.path() / "b", std::string(200'000, 'a'));
  // Built by hand rather than through run_inspection, so the test holds the progress entry itself
  // and can read its counters and set its cancel flag directly.
  ScanContext ctx{{},
                  ScanLimits{}.read_budget,
                  0,
                  std::make_shared<tools::ScanEntry>(),
                  std::chrono::steady_clock::now()};
  InspectionResult result;
  auto digest = hash_file((tmp.path() / "a").string(), ctx);
  ASSERT_TRUE(digest);
  EXPECT_EQ(ctx.entry->bytes.load(), 200'000u) << "published at the checkpoint of the last read";
  EXPECT_EQ(ScanLimits{}.read_budget - ctx.budget_left, 200'000u);

  // Set before the scan begins, so its first checkpoint already finds it. The counter is read
  // beforehand because the same entry served the hashing above.
  ctx.entry->cancel = true;
  auto before = ctx.entry->items.load();
  EXPECT_EQ(scan_folder(tmp.path().string(), false, ctx, result), fail("Análisis cancelado."));
  EXPECT_EQ(ctx.entry->items.load(), before) << "a cancelled checkpoint publishes nothing";
}

TEST(FolderScans, AScanIsVisibleUnderItsIdOnlyWhileItRuns) {
  test::TempDir tmp;
  put(tmp.path() / "a", "x");
  ASSERT_TRUE(
      run_inspection(tmp.path().string(), InspectionKind::Duplicates, std::nullopt, "scan-fin"));
  EXPECT_EQ(tools::scan_progress("scan-fin", false), std::nullopt);
  // Views never register.
  (void)run_inspection(tmp.path().string(), InspectionKind::Stash, std::nullopt, "scan-git");
  EXPECT_EQ(tools::scan_progress("scan-git", false), std::nullopt);
}

TEST(ScanRegistry, TheEndOfAScanRemovesOnlyItsOwnEntry) {
  auto first = std::make_shared<tools::ScanEntry>();
  auto second = std::make_shared<tools::ScanEntry>();
  second->items = 7;
  tools::register_scan("reused", first);
  tools::register_scan("reused", second);  // a newer scan under the same id
  tools::unregister_scan("reused", first);
  // Passing true also asks the scan found under the id to cancel, which is why the flag of the
  // second entry is set below while the first keeps its own clear.
  auto seen = tools::scan_progress("reused", true);
  ASSERT_TRUE(seen) << "the newer scan stays observable";
  EXPECT_EQ(seen->items, 7u);
  EXPECT_TRUE(second->cancel) << "and cancellable";
  EXPECT_FALSE(first->cancel);
  // Given the entry that is registered now, the removal takes effect and the id is free again.
  tools::unregister_scan("reused", second);
  EXPECT_EQ(tools::scan_progress("reused", false), std::nullopt);
}

}  // namespace
}  // namespace tevask::inspector
