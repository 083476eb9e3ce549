/*
 * Feeds literal help texts to parse_help_text and compares the commands and options it finds,
 * without starting a program. The section and option tests are tables whose rows pair a text with
 * the full expected list and a reason that is printed on failure. The remaining tests check the
 * helpers clean_description and is_command_name at their length limits, and the parser on binary
 * noise.
 */
#include "complete/help/parse.hpp"

#include <gtest/gtest.h>

namespace tevask::complete::help {

// GoogleTest finds PrintTo through argument-dependent lookup in the namespace of the printed type,
// so both overloads must stay outside the unnamed namespace below.
void PrintTo(const HelpCommand& c, std::ostream* os) {
  *os << c.name << " «" << c.description << "»" << (c.builtin ? "" : " (not builtin)");
}
void PrintTo(const HelpOption& o, std::ostream* os) {
  *os << o.name << " «" << o.description << "»";
}

namespace {

using Commands = std::vector<HelpCommand>;
using Options = std::vector<HelpOption>;

TEST(HelpScan, CommandSections) {
  struct Case {
    const char* why;
    std::string text;
    // The third value of each entry is the builtin flag. An empty list means that the text must
    // yield no command at all.
    Commands commands;
  };
  // Some rows check more than their reason says. In the plugin row "bar" is missing altogether,
  // since an alias section adds nothing, while the other two sections add commands with builtin
  // false. In the Spanish row "init*:" and "init" are the same name after trimming, and the first
  // description wins.
  const Case cases[] = {
      {"a header ending in a colon opens a section",
       "Commands:\n    build, b    Compile the project\n",
       {{"build", "Compile the project", true}}},
      {"a usage line naming a command opens none",
       "Run a <command> like this\n    build    Compile\n",
       {}},
      {"lines under 'usage' open nothing either", "Usage: tool <command>:\n  run  Runs\n", {}},
      {"deeper lines are wrapped descriptions; the first indent is parsed again",
       "COMMANDS\n  add     Add files\n            and more\n  rm      Remove\n",
       {{"add", "Add files", true}, {"rm", "Remove", true}}},
      {"two words without a description are prose, one word is a command",
       "Commands:\n  just prose\n  lonely\n",
       {{"lonely", "", true}}},
      {"plugin, alias and extension sections are not built in",
       "Plugin commands:\n  foo  From a plugin\nCommand aliases:\n  bar  Alias\n"
       "Extension commands:\n  baz  Extra\n",
       {{"foo", "From a plugin", false}, {"baz", "Extra", false}}},
      {"Spanish headers, tabs, trailing colons and stars",
       "Comandos disponibles:\n\tinit*:\tCrear uno\n\tinit\tOtra vez\n",
       {{"init", "Crear uno", true}}},
      {"a header without a command word closes the section",
       "Commands:\n  one  First\nOptions:\n  two  Second\n",
       {{"one", "First", true}}},
      {"colour sequences and carriage returns are ignored",
       "\x1b[1mCommands:\x1b[0m\r\n  \x1b[32mrun\x1b[0m  Run it\r\n",
       {{"run", "Run it", true}}},
      {"a sequence that never ends takes the rest",
       "Commands:\n  ok  Fine\n\x1b[12\n  late  No\n",
       {{"ok", "Fine", true}}},
      {"names must be plain", "Commands:\n  a/b  Slash\n  -x  Dash\n  _u  Underscore\n", {}},
  };
  // Compares whole lists, so a surplus command, a missing one or a changed order fails as well as
  // a wrong description.
  for (const auto& c : cases) EXPECT_EQ(parse_help_text(c.text).commands, c.commands) << c.why;
}

TEST(HelpScan, OptionLines) {
  struct Case {
    const char* why;
    std::string text;
    Options options;
  };
  // Values are cut at "=" or "[", so "--level[=N]" gives "--level". In the last row the first -x
  // counts although it stands in a command section, and the second, at column zero, is dropped as
  // a duplicate.
  const Case cases[] = {
      {"the long name wins", "  -v, --verbose   Say more\n", {{"--verbose", "Say more"}}},
      {"a short name alone", "  -q  Quiet\n", {{"-q", "Quiet"}}},
      {"[no-] is dropped", "  --[no-]color  Colours\n", {{"--color", "Colours"}}},
      {"values are cut off",
       "  -o, --output=<file>  Where\n  --level[=N]  How much\n",
       {{"--output", "Where"}, {"--level", "How much"}}},
      {"a dash and an angle bracket is no option", "  -<n>  Lines\n", {}},
      {"bars separate names", "  -a|--all  Everything\n", {{"--all", "Everything"}}},
      {"three dashes or odd characters are no name", "  ---x  No\n  --a/b  No\n", {}},
      {"a description on deeper lines below, at most two",
       "  --name\n        first part\n        second part\n        third part\n",
       {{"--name", "first part second part"}}},
      {"a line at the same indent is not a continuation",
       "  --one  First\n  other text\n  --two\n",
       {{"--one", "First"}, {"--two", ""}}},
      {"options count anywhere and only once", "Commands:\n  -x  One\n-x  Two\n", {{"-x", "One"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_help_text(c.text).options, c.options) << c.why;
}

TEST(HelpScan, DescriptionsAndNames) {
  // Leading colons go together with the outer blanks, and each inner run of tabs and spaces
  // shrinks to one space.
  EXPECT_EQ(clean_description("  :: Hola \t  mundo \n"), "Hola mundo");
  EXPECT_EQ(clean_description(std::string(90, 'x')), std::string(90, 'x'));
  // The limit is 90 characters with the ellipsis included: 90 stay untouched, while 91 are cut to
  // 89 plus "…", which makes 90 again.
  EXPECT_EQ(clean_description(std::string(91, 'x')), std::string(89, 'x') + "…");
  EXPECT_EQ(clean_description(std::string(100, 'x') + "ñ"), std::string(89, 'x') + "…");
  // Hyphen, dot, colon and underscore are fine inside a name but, as the list below shows, "-" and
  // "_" cannot begin one. Thirty characters is the longest accepted length.
  const std::vector<std::string> good{"a", "run-all", "v1.2", "x:y", "a_b", std::string(30, 'z')};
  for (const auto& name : good) EXPECT_TRUE(is_command_name(name)) << name;
  const std::vector<std::string> bad{"", "-a", "_a", "a b", "a/b", "ñu", std::string(31, 'z')};
  for (const auto& name : bad) EXPECT_FALSE(is_command_name(name)) << name;
}

TEST(HelpScan, BinaryTextGivesLittleAndNeverFails) {
  std::string noise;
  // 7919 is odd, so every 256 steps run through all byte values, including NUL, newline and
  // escape. The largest product, 199999 * 7919, is about 1.58 billion and still fits a 32-bit int.
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>((i * 7919) % 256);
  auto info = parse_help_text(noise);
  for (const auto& c : info.commands) EXPECT_TRUE(is_command_name(c.name));
  for (const auto& o : info.options) EXPECT_LE(o.name.size(), 40u);
}

}  // namespace
}  // namespace tevask::complete::help
