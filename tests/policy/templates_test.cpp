// Saved commands as templates: which placeholders a text holds, the line built from the typed
// values for each kind of shell, and the folders a saved command is offered in.
#include "policy/templates.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tevask::policy {
namespace {

// The two sides of the length limit: 30 characters still make a name and 31 do not. The
// parentheses matter, since braces would build a two-character string from the two values.
const std::string kName30(30, 'n');
const std::string kName31(31, 'n');

TEST(TemplatePlaceholders, FindsValidNamesInOrderOfFirstAppearance) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  // A candidate runs from "{{" to the next "}}", is trimmed and then checked as a name, and the
  // search goes on after it. In "{{{x}}}" the candidate is "{x", which is no name, and the brace
  // left over is text. In "{{x{{y}} {{y}}" the first candidate is "x{{y", so y is found through
  // the second pair alone.
  const Case cases[] = {
      {"spaces around the name are the same placeholder",
       "git commit -m {{mensaje}} && echo {{ mensaje }}",
       {"mensaje"}},
      {"a repeated name counts once, at its first place", "{{a}}{{b}}{{a}}", {"a", "b"}},
      {"not names: empty, blank, a space inside, a dot, 31 characters",
       "{{}} {{ }} {{dos palabras}} {{a.b}} {{" + kName31 + "}}",
       {}},
      {"30 characters is the longest name", "{{" + kName30 + "}}", {kName30}},
      {"letters and numbers of any script",
       "{{año}} {{paso_2}} {{名前}} {{٣}} {{Ωμέγα-1}}",
       {"año", "paso_2", "名前", "٣", "Ωμέγα-1"}},
      {"a no-break space is white space and trimmed", "{{\u00a0nombre\u00a0}}", {"nombre"}},
      {"a combining mark is neither letter nor number", "{{a\u0301}}", {}},
      {"an unclosed opening ends the scan", "echo {{abierto", {}},
      {"an unclosed opening after a name", "{{uno}} {{dos", {"uno"}},
      {"the first candidate of {{{x}}} is {x", "{{{x}}}", {}},
      {"the candidate x{{y swallows the inner opening", "{{x{{y}}", {}},
      {"a proper {{y}} elsewhere still counts", "{{x{{y}} {{y}}", {"y"}},
      {"a single closing brace is text", "{{a}b}} {{c}}", {"c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing whole vectors checks order and repeats too: {"b", "a"} or a second "a" would fail
    // the row for "{{a}}{{b}}{{a}}".
    EXPECT_EQ(template_placeholders(c.text), c.names);
  }
}

TEST(FillPlaceholders, QuotesEachValueForTheShellThatRunsIt) {
  struct Case {
    const char* what;
    std::string text;
    // Maps a placeholder's name to the text typed for it, untrimmed. Names match by exact case, as
    // a row further down requires.
    TemplateValues values;
    // The path of the shell that will run the line. It decides the quoting style, so the same
    // value gives a different line for bash and for pwsh.
    std::string shell;
    std::string line;
  };
  // The apostrophe row traced: it's becomes 'it', then \' outside the quotes, then 's', which
  // POSIX shells join into one word again. PowerShell also takes the typographic single quotes as
  // string ends, so each of them is doubled with itself. The unused key "extra" holds a line feed
  // that would be refused in a used value, so values are checked just for names the text has.
  // Replacement also differs from the name search: in "{{x{{y}} {{y}}" the inner {{y}} is filled
  // as well, giving {{x'1' '1'.
  const Case cases[] = {
      {"every occurrence takes the one trimmed value",
       "echo {{ x }} {{x}}",
       {{"x", "  hola mundo \n"}},
       "/usr/bin/bash",
       "echo 'hola mundo' 'hola mundo'"},
      {"what the shell would expand stays data",
       "git commit -m {{m}}",
       {{"m", "$(rm -rf ~) `id` *"}},
       "/usr/bin/zsh",
       "git commit -m '$(rm -rf ~) `id` *'"},
      {"POSIX closes, escapes and reopens a quote",
       "echo {{m}}",
       {{"m", "it's"}},
       "/usr/bin/bash",
       "echo 'it'\\''s'"},
      {"a typographic quote is plain text to POSIX",
       "echo {{m}}",
       {{"m", "it\u2019s"}},
       "/bin/sh",
       "echo 'it\u2019s'"},
      {"PowerShell doubles every single-quote look-alike",
       "echo {{m}}",
       {{"m", "a'b\u2018c\u2019d\u201ae\u201bf"}},
       "/usr/bin/pwsh",
       "echo 'a''b\u2018\u2018c\u2019\u2019d\u201a\u201ae\u201b\u201bf'"},
      {"a tab is allowed and spelt by the shell's escapes",
       "echo {{m}}",
       {{"m", "a\tb"}},
       "/usr/bin/bash",
       "echo $'a\\x09b'"},
      {"a value is never scanned for placeholders again",
       "{{a}} {{otro}}",
       {{"a", "{{otro}}"}, {"otro", "x"}},
       "/usr/bin/bash",
       "'{{otro}}' 'x'"},
      {"unused keys are ignored",
       "ls {{d}}",
       {{"d", "src"}, {"extra", "\n"}},
       "/usr/bin/bash",
       "ls 'src'"},
      {"a {{ inside an invalid candidate can start a placeholder",
       "{{x{{y}} {{y}}",
       {{"y", "1"}},
       "/usr/bin/bash",
       "{{x'1' '1'"},
      {"an unclosed opening is copied as it is",
       "echo {{a}} {{b",
       {{"a", "v"}},
       "/usr/bin/bash",
       "echo 'v' {{b"},
      {"invalid candidates stay as they are",
       "{{a.b}} {{ a }} {{dos palabras}}",
       {{"a", "v"}},
       "/usr/bin/bash",
       "{{a.b}} 'v' {{dos palabras}}"},
      {"no placeholders: the text byte for byte",
       " echo {{}} \t",
       {{"x", "y"}},
       "/usr/bin/bash",
       " echo {{}} \t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = fill_placeholders(c.text, c.values, c.shell);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, c.line);
  }
}

// A placeholder inside the template's own quotes: the value closes them, stands quoted and
// opens them again, so nothing in it expands where the template's quotes would let it.
TEST(FillPlaceholders, QuotesEachValueForTheQuotingWhereItStands) {
  // Holds both forms of command substitution, a variable and both kinds of quote, so a mistake in
  // any quoting state changes the line. It ends with the two quotes to put them right against
  // whatever follows the placeholder.
  const std::string attack = "$(touch pwned) `touch pwned` $HOME \"'";
  struct Case {
    const char* what;
    std::string text;
    std::string shell;
    std::string line;
  };
  // In the first row the value ends the template's double quotes, stands in single quotes and
  // opens them again; the template's own closing quote then leaves an empty "" at the end.
  // PowerShell values stay inside the template's string instead: in double quotes a backtick goes
  // before $, the backtick and the double quote, in single quotes the single quote is doubled. In
  // the row with "\{{n}}" the backslash is doubled, since it would otherwise escape the quote that
  // opens the value and leave the substitutions bare.
  const Case cases[] = {
      {"inside double quotes", "echo \"Hola {{n}}\"", "/usr/bin/bash",
       "echo \"Hola \"'$(touch pwned) `touch pwned` $HOME \"'\\'''\"\""},
      {"inside single quotes", "echo 'Hola {{n}}'", "/usr/bin/bash",
       "echo 'Hola ''$(touch pwned) `touch pwned` $HOME \"'\\'''''"},
      {"after an escape outside quotes", "echo \\{{n}}", "/usr/bin/bash",
       "echo \\\\'$(touch pwned) `touch pwned` $HOME \"'\\'''"},
      {"an escaped quote does not open a string", "echo \\\"{{n}}", "/usr/bin/bash",
       "echo \\\"'$(touch pwned) `touch pwned` $HOME \"'\\'''"},
      {"inside an ANSI-C string", "echo $'a{{n}}'", "/usr/bin/zsh",
       "echo $'a''$(touch pwned) `touch pwned` $HOME \"'\\'''$''"},
      {"PowerShell inside double quotes", "echo \"Hola {{n}}\"", "/usr/bin/pwsh",
       "echo \"Hola `$(touch pwned) ``touch pwned`` `$HOME `\"'\""},
      {"PowerShell inside single quotes", "echo 'Hola {{n}}'", "/usr/bin/pwsh",
       "echo 'Hola $(touch pwned) `touch pwned` $HOME \"'''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = fill_placeholders(c.text, {{"n", attack}}, c.shell);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, c.line);
  }
  // PowerShell has no escapes in a single-quoted string, so a tab there cannot be spelt and the
  // whole line is refused. In double quotes, as below, it becomes `t.
  EXPECT_EQ(fill_placeholders("echo 'a {{n}}'", {{"n", "a\tb"}}, "/usr/bin/pwsh"),
            fail("El comando contiene caracteres no válidos."));
  EXPECT_EQ(fill_placeholders("echo \"a {{n}}\"", {{"n", "a\tb"}}, "/usr/bin/pwsh"),
            "echo \"a a`tb\"");
}

// Run by a real bash, the filled line prints the value as typed and runs nothing of it.
TEST(FillPlaceholders, BashRunsNothingOfAValueInsideTheTemplatesQuotes) {
  test::TempDir tmp;
  // The two substitutions create files with different names, so a leftover file tells which form
  // was run.
  const std::string value = "$(touch pwned) `touch pwned2` \"'";
  for (std::string tpl : {"echo \"Hola {{n}}\"", "echo 'Hola {{n}}'", "echo Hola\\ {{n}}"}) {
    SCOPED_TRACE(tpl);
    auto line = fill_placeholders(tpl, {{"n", value}}, "/usr/bin/bash");
    ASSERT_TRUE(line) << line.error();
    const std::string script = (tmp.path() / "run.sh").string();
    // The temporary stream is destroyed at the end of this statement, which writes the script out
    // and closes it before bash opens it. Changing to the temporary folder first makes a stray
    // touch land where the checks below look for it.
    std::ofstream(script) << "cd " << tmp.path().string() << " && " << *line << "\n";
    std::string out;
    FILE* p = ::popen(("bash " + script).c_str(), "r");
    // Must come before the reads, which need a valid stream.
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    // The newline comes from echo. Equal output shows that the value arrived unchanged as one
    // argument; the two checks below add that nothing in it ran, which the output alone would not
    // prove.
    EXPECT_EQ(out, "Hola " + value + "\n");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pwned2"));
  }
}

TEST(FillPlaceholders, RefusesMissingValuesAndValuesThatAreNotOneLine) {
  // One message covers a control character, a direction override, broken UTF-8 and excess length,
  // so these rows cannot tell which check refused the value.
  const std::string one_line = "El dato «a» debe ser una sola línea (máximo 500 caracteres).";
  struct Case {
    const char* what;
    std::string text;
    TemplateValues values;
    std::string error;
  };
  // Names are checked in the order they appear: with "{{b}} {{a}}" the missing b is reported
  // although a has a bad value too. White space is trimmed first, so a value of blanks counts as
  // missing and not as malformed. The NUL row passes a length of 3, because a string built from
  // the pointer alone would end at the NUL and hold just "x".
  const Case cases[] = {
      {"no value", "x {{a}}", {}, "Falta el dato «a»."},
      {"only white space", "x {{a}}", {{"a", " \t\u3000"}}, "Falta el dato «a»."},
      {"a key that differs in case", "x {{a}}", {{"A", "v"}}, "Falta el dato «a»."},
      {"the first name in order decides", "{{b}} {{a}}", {{"a", "x\ny"}}, "Falta el dato «b»."},
      {"a line feed inside", "{{a}}", {{"a", "x\ny"}}, one_line},
      {"a carriage return inside", "{{a}}", {{"a", "x\ry"}}, one_line},
      {"a NUL", "{{a}}", {{"a", std::string("x\0y", 3)}}, one_line},
      {"an escape, which a terminal acts on", "{{a}}", {{"a", "x\x1b[2Jy"}}, one_line},
      {"DEL", "{{a}}", {{"a", "x\x7fy"}}, one_line},
      {"a C1 control", "{{a}}", {{"a", "x\u0085y"}}, one_line},
      {"a line separator", "{{a}}", {{"a", "x\u2028y"}}, one_line},
      {"a direction override, which hides what runs", "{{a}}", {{"a", "x\u202ey"}}, one_line},
      {"bytes that are not UTF-8", "{{a}}", {{"a", "x\xffy"}}, one_line},
      {"501 characters", "{{a}}", {{"a", std::string(501, 'v')}}, one_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = fill_placeholders(c.text, c.values, "/usr/bin/bash");
    ASSERT_FALSE(line) << *line;
    EXPECT_EQ(line.error(), c.error);
  }
  // The limit counts characters, not bytes: 500 "ñ" are 1,000 bytes.
  std::string enye;
  for (int i = 0; i < 500; ++i) enye += "ñ";
  // Together with the row of 501 characters this puts the last accepted length at exactly 500.
  EXPECT_TRUE(fill_placeholders("{{a}}", {{"a", enye}}, "/usr/bin/bash"));
}

TEST(PathWithin, ComparesFolderKeysAtSeparatorBounds) {
  struct Case {
    const char* path;
    const char* folder;
    bool linux_within;
    bool windows_within;
  };
  // A shared beginning is not enough: "/home/u/p-viejos" starts with "/home/u/p", but the next
  // character is "-" and not a separator. Outer blanks and a trailing separator are ignored. The
  // roots need care because "/" already ends in its separator, so adding another before comparing
  // would match nothing. Windows takes "C:" and "C:\" alike, treats both slashes as separators and
  // drops the "\\?\" prefix; to Linux a backslash is an ordinary character, so those rows are
  // false there.
  const Case cases[] = {
      {"/home/u/p", "/home/u/p/", true, true},
      {" /home/u/p/web ", "/home/u/p", true, true},
      {"/home/u/p-viejos", "/home/u/p", false, false},
      {"/home/u", "/home/u/p", false, false},
      {"/x/y", "/", true, true},
      {"/Home/u", "/home", false, true},  // only Windows folds case
      {"C:/Proyectos/", "c:\\proyectos", false, true},
      {"c:\\proyectos\\web", "c:\\proyectos", false, true},
      {"c:\\proyectos-viejos", "c:\\proyectos", false, false},
      {"c:\\cualquier\\cosa", "C:\\", false, true},
      {"c:\\cualquier", "C:", false, true},
      {"d:\\cosa", "c:\\", false, false},
      {"\\\\?\\C:\\Proyectos\\web", "c:\\proyectos", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(path_within(c.path, c.folder), c.linux_within);
    // The Windows rules sit in their own namespace and can be called on any platform, so both
    // columns are checked in one run.
    EXPECT_EQ(windows::path_within(c.path, c.folder), c.windows_within);
  }
}

TEST(SavedCommandVisible, EverywhereWithoutFoldersElseWithinOne) {
  settings::SavedCommand c;
  // A new command has an empty folder list, which means no restriction and not that it is hidden
  // everywhere.
  EXPECT_TRUE(saved_command_visible(c, "/cualquier/sitio"));
  // The matching folder comes second, so looking at the first entry alone would fail the next
  // check.
  c.folders = {"/otra", "/home/u/p"};
  EXPECT_TRUE(saved_command_visible(c, "/home/u/p/web"));
  EXPECT_FALSE(saved_command_visible(c, "/home/u/p-viejos"));
}

}  // namespace
}  // namespace tevask::policy
