/*
 * Checks the text side of a terminal: keeping the tail of its output, splitting and vetting what
 * is sent to it, and working out the shell's kind, name and locale. The scrollback tests put the
 * same appends through a Scrollback and through a plain string cut by keep_tail, so their
 * comparisons rest on the table that pins keep_tail down first. The typed-text and launch tests
 * are tables of input and expected answer. No state passes from one test to another.
 */
#include "term/text.hpp"

#include <gtest/gtest.h>

#include <random>

#include "term/input.hpp"
#include "term/launch.hpp"

namespace tevask::term {
namespace {

TEST(KeepTail, CutsAtCharacterAndLineBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    std::string kept;
    bool cut;
  };
  // For "abc\ndefg" and a maximum of 6, the last six bytes are "c\ndefg" and the kept text starts
  // after their line feed, which gives "defg". In the case cut inside a character, the last three
  // bytes begin with the continuation byte \xa9, so the start moves one byte on. With a maximum of
  // 1, "ab\xe2\x82" leaves \x82 alone, and stepping over it leaves nothing.
  const Case cases[] = {
      {"exactly the maximum is kept", "abcdef", 6, "abcdef", false},
      {"cut after the first line feed of the kept part", "abc\ndefg", 6, "defg", true},
      {"a cut inside a character moves forward", "a\xc3\xa9\xc3\xa9", 3, "\xc3\xa9", true},
      {"no line feed: the last bytes", "abcdefgh", 3, "fgh", true},
      {"cut at the very end", "ab\xe2\x82", 1, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    EXPECT_EQ(keep_tail(text, c.max), c.cut);
    EXPECT_EQ(text, c.kept);
  }
}

// The scrollback must hold exactly what cutting after every append would leave.
TEST(Scrollback, MatchesKeepTailAfterEveryAppend) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab \n\xc3\xa9";
  for (std::size_t max : {16u, 100u, 5000u}) {
    Scrollback scrollback(max, "initial\n");
    std::string reference = "initial\n";
    for (int i = 0; i < 2000; ++i) {
      std::string chunk;
      // Lengths run from 0 to max / 2 + 40, so with a maximum of 16 one chunk can reach 48 bytes
      // and exceed the whole limit by itself.
      auto len = std::uniform_int_distribution<std::size_t>(0, max / 2 + 40)(rng);
      // Bytes are drawn singly, which splits \xc3\xa9 and leaves stray halves where a cut may
      // fall.
      for (std::size_t k = 0; k < len; ++k) chunk += alphabet[rng() % alphabet.size()];
      scrollback.append(chunk);
      reference += chunk;
      keep_tail(reference, max);
      ASSERT_EQ(scrollback.view(), reference) << "append " << i << " max " << max;
    }
  }
}

// After a flood the buffer holds up to twice the kept text and the room its growth left; once
// settled it holds the text alone, and appends go on cutting as before.
TEST(Scrollback, SettlingKeepsTheTextAndGivesBackTheRest) {
  constexpr std::size_t kMax = 409'600;
  Scrollback scrollback(kMax);
  std::string reference;
  auto append = [&](int n) {
    std::string chunk = "línea " + std::to_string(n) + "\n" + std::string(16'000, 'x') + "\n";
    scrollback.append(chunk);
    reference += chunk;
    keep_tail(reference, kMax);
  };
  // Ninety chunks of about 16,000 bytes make some 1.44 MB against a limit of 409,600, so the text
  // has been cut by the time the room is measured.
  for (int n = 0; n < 90; ++n) append(n);
  ASSERT_EQ(scrollback.view(), reference);
  ASSERT_GT(scrollback.held(), reference.size() + 65'536) << "the flood left no room to give";
  scrollback.settle();
  EXPECT_EQ(scrollback.view(), reference);
  EXPECT_LT(scrollback.held(), reference.size() + 65'536);
  for (int n = 90; n < 120; ++n) append(n);
  EXPECT_EQ(scrollback.view(), reference);

  Scrollback small(kMax, "abc\n");
  small.settle();
  EXPECT_EQ(small.view(), "abc\n");
}

TEST(CommandLines, SplitTrimmedAndBlankLinesSkipped) {
  // Trimming works on the end of a line: the carriage return goes, the two leading spaces stay,
  // and U+3000, a space outside ASCII, is trimmed as well.
  EXPECT_EQ(command_lines("a\r\n\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(command_lines("  indented  \n\t\n"), (std::vector<std::string>{"  indented"}));
  EXPECT_EQ(command_lines(""), (std::vector<std::string>{}));
  EXPECT_EQ(command_lines("echo \xe3\x80\x80"), (std::vector<std::string>{"echo"}));
}

TEST(TypedText, ControlAndDirectionCharactersAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool allowed;
  };
  // The C1 case is written in two pieces because a hexadecimal escape takes in all the digits that
  // follow it: \x9b directly before 31m would be read as \x9b31.
  const Case cases[] = {
      {"plain command", "git commit -m 'arreglo ñ'", true},
      {"tab", "printf 'a\tb'", true},
      {"escape sequence", "echo \x1b[31mred", false},
      {"carriage return inside a line", "echo safe\rrm -rf ~", false},
      {"bell", "echo \a", false},
      {"delete", "echo \x7f", false},
      {"C1 control",
       "echo \xc2\x9b"
       "31m",
       false},
      {"right-to-left override",
       "echo \xe2\x80\xae"
       "txt.exe",
       false},
      {"isolate", "echo \xe2\x81\xa6x", false},
      {"invalid UTF-8", "echo \xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_typed_text(c.text);
    EXPECT_EQ(r.has_value(), c.allowed);
    if (!r) {
      EXPECT_EQ(r.error(),
                "El texto tiene caracteres de control o de cambio de dirección: no se escribe en "
                "la terminal.");
    }
  }
}

TEST(Launch, KindAndNameFromTheProgram) {
  struct Case {
    const char* program;
    ShellKind kind;
    const char* name;
  };
  // The kind is matched on the whole file name, ignoring case and an .exe ending, so PwSh is
  // PowerShell but bash5 is Posix. The name keeps its case.
  const Case cases[] = {
      {"/usr/bin/bash", ShellKind::Bash, "bash"},
      {"/bin/zsh", ShellKind::Zsh, "zsh"},
      {"/opt/microsoft/powershell/7/PwSh", ShellKind::PowerShell, "PwSh"},
      {"C:/Windows/powershell.exe", ShellKind::PowerShell, "powershell"},
      {"/bin/sh", ShellKind::Posix, "sh"},
      {"/usr/local/bin/bash5", ShellKind::Posix, "bash5"},
      {"/", ShellKind::Posix, "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::shell_kind_of(c.program), c.kind) << c.program;
    EXPECT_EQ(shell_name(c.program), c.name) << c.program;
  }
}

TEST(Launch, Utf8LocaleForTheShell) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> expected;
  };
  // LC_ALL overrides LC_CTYPE, which overrides LANG. Beside LC_ALL=POSIX an added LC_CTYPE would
  // have no effect, so that value moves to LANG. The order of the entries is compared too.
  const Case cases[] = {
      {"UTF-8 language kept", {"LANG=es_ES.UTF-8"}, {"LANG=es_ES.UTF-8"}},
      {"lower-case utf8 kept", {"LC_CTYPE=en_US.utf8"}, {"LC_CTYPE=en_US.utf8"}},
      {"no locale", {"HOME=/h"}, {"HOME=/h", "LC_CTYPE=C.UTF-8"}},
      {"plain C language", {"LANG=C"}, {"LANG=C", "LC_CTYPE=C.UTF-8"}},
      {"LC_CTYPE wins over LANG",
       {"LANG=es_ES.UTF-8", "LC_CTYPE=C"},
       {"LANG=es_ES.UTF-8", "LC_CTYPE=C.UTF-8"}},
      {"an overriding LC_ALL gives way", {"LC_ALL=POSIX"}, {"LANG=POSIX", "LC_CTYPE=C.UTF-8"}},
      {"a UTF-8 LC_ALL is enough", {"LC_ALL=C.UTF-8", "LANG=C"}, {"LC_ALL=C.UTF-8", "LANG=C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Environment env(c.env);
    ensure_utf8_locale(env);
    EXPECT_EQ(env.entries(), c.expected);
  }
}

}  // namespace
}  // namespace tevask::term
