/*
 * Checks how PowerShell parameters become option completions, from single output lines up to the
 * background query. parse_parameter_line accepts tab-separated lines that start with the marker
 * TEVASK and rejects other output, such as profile messages. powershell_parameters returns nothing
 * while a query is pending, so the tests ask once, call wait_for_background and ask again. A
 * script named pwsh takes the place of the shell.
 */
#include "complete/powershell.hpp"

#include <gtest/gtest.h>

#include "complete/background.hpp"
#include "support/completion_programs.hpp"
#include "support/files.hpp"

namespace tevask::complete {
namespace {

TEST(PowerShellParameters, ParameterLines) {
  struct Case {
    std::string line;
    // Empty when the line must be rejected; otherwise both the inserted text and the label.
    std::optional<std::string> insert;
    std::string detail;
  };
  const std::string sentence120(120, 's');
  // Familiar names such as LiteralPath get a fixed Spanish text even if a description is present.
  // Otherwise the first sentence is used without its full stop, and when nothing usable is left,
  // as with "...", the text comes from the type. The "Long" row has a first sentence of 120
  // characters, which is cut to 89 plus "…".
  const Case cases[] = {
      {"TEVASK\tLiteralPath\tString[]\tSpecifies a path to one or more locations.", "-LiteralPath",
       "Ruta exacta, sin comodines"},
      {"TEVASK\tStream\tString\tGets the alternate stream. Wildcards are not supported.\r",
       "-Stream", "Gets the alternate stream"},
      {"TEVASK\tExclusive\tString[]\t", "-Exclusive", "Uno o varios textos"},
      {"TEVASK\tTable\tHashtable", "-Table", "Valor (Hashtable)"},
      {"TEVASK\tThing\tObject\t...", "-Thing", "Valor (Object)"},
      {"TEVASK\tNumber\tInt64\t", "-Number", "Número"},
      {"TEVASK\tQuick\tswitch\t", "-Quick", "Interruptor (sin valor)"},
      {"TEVASK\tLong\tString\t" + sentence120 + ". Rest.", "-Long", std::string(89, 's') + "…"},
      {"TEVASK\tTabs\tString\ta\tb", "-Tabs", "a\tb"},
      {"TEVASK\tNoTab", std::nullopt, ""},
      {"TEVASK\tTwo Words\tString\tx", std::nullopt, ""},
      {"TEVASK\t\tString\tx", std::nullopt, ""},
      {"tevask\tPath\tString\tx", std::nullopt, ""},
      {"WARNING: the profile said hello", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto item = parse_parameter_line(c.line);
    ASSERT_EQ(item.has_value(), c.insert.has_value()) << c.line;
    if (!item) continue;
    EXPECT_EQ(item->insert, *c.insert);
    EXPECT_EQ(item->label, *c.insert);
    EXPECT_EQ(item->kind, "option");
    EXPECT_EQ(item->detail, c.detail) << c.line;
  }
}

TEST(PowerShellParameters, AskedOnceInTheBackgroundWithTheNameOutsideTheScript) {
  test::CompletionPrograms fake;
  auto log = (fake.root() / "log").string();
  // Logs the first three arguments, the variable and the folder, then fails unless the fourth
  // argument, the script text, refers to TEVASK_COMMAND.
  fake.add("pwsh", "echo \"$1 $2 $3|$TEVASK_COMMAND|$(pwd)\" >> " + log +
                       "\ncase \"$4\" in *TEVASK_COMMAND*) ;; *) exit 1;; esac"
                       "\nprintf 'Loading profile\\nTEVASK\\tPath\\tString[]\\tx\\n'");
  // PowerShell would evaluate "$(Thing)" if the name were pasted into the script. Passed through
  // the environment it stays plain data, and the log shows it unchanged.
  auto name = "Get-Fake-$(Thing)";
  EXPECT_FALSE(powershell_parameters(name));
  EXPECT_FALSE(powershell_parameters("get-fake-$(thing)"));  // the same entry, still loading
  wait_for_background();
  auto items = powershell_parameters("GET-FAKE-$(THING)");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].insert, "-Path");
  EXPECT_EQ((*items)[0].detail, "Ruta (admite comodines como *)");
  // A single log line for three lookups: spellings that differ only in case share one entry, and
  // the first one asked is passed on.
  EXPECT_EQ(test::slurp(log), "-NoLogo -NonInteractive -Command|Get-Fake-$(Thing)|" +
                                  fake.children().string() + "\n");
}

TEST(PowerShellParameters, WithoutPowerShellTheListIsEmptyAndReady) {
  test::CompletionPrograms fake;
  // Limits the search to a folder to which this test adds no program, so a PowerShell installed on
  // the machine is not found.
  set_search_path_for_tests(fake.bin().string());
  EXPECT_FALSE(powershell_parameters("Get-Nothing-Here"));
  wait_for_background();
  auto items = powershell_parameters("Get-Nothing-Here");
  // A present but empty list means that the query is over and found nothing, unlike the missing
  // value returned while it is pending.
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

}  // namespace
}  // namespace tevask::complete
