#include "secrets/redact.hpp"

#include <gtest/gtest.h>

namespace tevask::secrets {
namespace {

TEST(RedactSecrets, HidesKeysOfEveryVendorShape) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<std::string> key;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", std::nullopt, ""},
      {"Anthropic", "key sk-ant-api03-AbC_123", std::nullopt, "key [clave oculta]"},
      {"OpenAI project", "sk-proj-Zz9_x-y", std::nullopt, "[clave oculta]"},
      {"generic secret key", "OPENAI=sk-abcdef", std::nullopt, "OPENAI=[clave oculta]"},
      {"xAI", "xai-123456", std::nullopt, "[clave oculta]"},
      {"Google", "\"AIzaSyD-0123\"", std::nullopt, "\"[clave oculta]\""},
      {"GitHub classic", "token: ghp_abcdefghij", std::nullopt, "token: [clave oculta]"},
      {"GitHub fine-grained", "github_pat_11ABCDEFG", std::nullopt, "[clave oculta]"},
      {"AWS access key id", "id=AKIAIOSFODNN7EXAMPLE", std::nullopt, "id=[clave oculta]"},
      {"exactly six after the prefix", "sk-ant-123456", std::nullopt, "[clave oculta]"},
      {"five after the prefix", "sk-ant-12345 xai-12345", std::nullopt, "sk-ant-12345 xai-12345"},
      {"a short Anthropic tail is not tried as generic", "sk-ant-ab", std::nullopt, "sk-ant-ab"},
      {"inside a word", "xsk-abcdefgh a_AKIA12345678 v.ghp_1234567", std::nullopt,
       "xsk-abcdefgh a_AKIA12345678 v.ghp_1234567"},
      {"prefixes are case-sensitive", "SK-abcdefgh aiza1234567", std::nullopt,
       "SK-abcdefgh aiza1234567"},
      {"punctuation ends the key", "(sk-abcdefgh), 'xai-abcdefg'; AIzaabcdef!", std::nullopt,
       "([clave oculta]), '[clave oculta]'; [clave oculta]!"},
      {"a masked key is one run", "sk-proj-****...**ab", std::nullopt, "[clave oculta]"},
      {"line breaks are boundaries", "a\nsk-abcdefgh\r\nxai-abcdefgh\n", std::nullopt,
       "a\n[clave oculta]\r\n[clave oculta]\n"},
      // A key the terminal wrapped: each line is judged on its own, so only a line that starts
      // with a prefix is hidden.
      {"a key split across lines", "sk-proj-abcdefgh\nijklmnop", std::nullopt,
       "[clave oculta]\nijklmnop"},
      {"non-ASCII around a key", "clave «sk-abcdefgh» año", std::nullopt,
       "clave «[clave oculta]» año"},
      {"the given key, trimmed", "use mykey1 and mykey1x", "  mykey1 ",
       "use [clave oculta] and [clave oculta]x"},
      {"the given key needs no boundary", "abcmykey123", "mykey123", "abc[clave oculta]"},
      {"a given key of five is left alone", "token12345", "12345", "token12345"},
      {"the given key across a vendor prefix", "sk-abcdefgh", "abcdefgh", "sk-[clave oculta]"},
  };
  for (const auto& c : cases) {
    auto key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
    EXPECT_EQ(redact_secrets(c.text, key), c.expected) << c.why;
  }
}

// A reply may carry the key in another spelling than the one sent: each is hidden.
TEST(RedactSecrets, FindsTheKeyInEverySpellingOfAReply) {
  const std::string key = "zz-local-Secret9";
  std::string utf16le, utf16be;
  for (char c : key) {
    utf16le += c;
    utf16le += '\0';
    utf16be += '\0';
    utf16be += c;
  }
  struct Case {
    const char* why;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"another letter case", "clave ZZ-LOCAL-SECRET9 mala", "clave [clave oculta] mala"},
      {"JSON escapes of every character",
       R"(\u007a\u007a\u002d\u006c\u006f\u0063\u0061\u006c\u002d\u0053\u0065\u0063\u0072\u0065\u0074\u0039!)",
       "[clave oculta]!"},
      {"JSON escapes of a few, in capitals", R"(k=zz\u002Dlocal\u002dSecret9)", "k=[clave oculta]"},
      {"an escape quoted twice", R"(zz\\u002dlocal-Secret9)", "[clave oculta]"},
      {"UTF-16 little-endian read as UTF-8", "a" + utf16le + "b", "a[clave oculta]b"},
      {"UTF-16 big-endian read as UTF-8", "a" + utf16be + "b", "a[clave oculta]b"},
      {"a near miss stays", "zz-local-Secret8", "zz-local-Secret8"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text, key), c.expected) << c.why;
}

}  // namespace
}  // namespace tevask::secrets
