/*
 * Checks how the text encoding of an HTTP body is found and applied. The tests follow the steps in
 * order: take the charset out of the Content-Type, map that label to an encoding, then decode the
 * bytes to UTF-8. The last table covers the whole path, including the cases where the label is
 * missing, unknown or overruled.
 */
#include "host/http_charset.hpp"

#include <gtest/gtest.h>

namespace tevask::host {
namespace {

// The charset comes back as written, without quotes or outer spaces; mapping it to an encoding is
// left to encoding_for_label.
TEST(HttpCharset, ReadsTheCharsetOfAMediaType) {
  struct Case {
    const char* content_type;
    std::optional<std::string> charset;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"application/json; charset=utf-8", "utf-8"},
           {"text/plain;CHARSET=\"ISO-8859-1\"", "ISO-8859-1"},
           {"text/plain; format=flowed; charset=koi8-r ", "koi8-r"},
           {"text/plain; charset=latin1; charset=utf-8", "latin1"},  // the first one wins
           {"application/json", std::nullopt},
           {"json; charset=latin1", std::nullopt},  // no subtype: not a media type
           {"", std::nullopt}})
    EXPECT_EQ(media_type_charset(c.content_type), c.charset) << c.content_type;
}

// Case and surrounding spaces do not matter, and several labels share one encoding. An unknown
// label gives no value, not a default.
TEST(HttpCharset, LabelsFollowTheEncodingStandard) {
  EXPECT_EQ(encoding_for_label("ISO-8859-1"), "windows-1252");
  EXPECT_EQ(encoding_for_label(" latin1 "), "windows-1252");
  EXPECT_EQ(encoding_for_label("us-ascii"), "windows-1252");
  EXPECT_EQ(encoding_for_label("sjis"), "Shift_JIS");
  EXPECT_EQ(encoding_for_label("utf-16"), "UTF-16LE");
  EXPECT_EQ(encoding_for_label("utf-7"), std::nullopt);
}

TEST(HttpCharset, DecodesByLabelAndByteOrderMark) {
  struct Case {
    const char* why;
    std::string body;
    const char* content_type;
    std::string text;
  };
  // Literals are split after some escapes because a hex escape would swallow a following "a" or
  // "b" as another digit. Bodies with zero bytes pass their length, since a string built from a
  // bare literal stops at the first zero.
  const std::vector<Case> cases{
      {"utf-8 by default",
       "ma\xC3\xB1"
       "ana",
       "application/json", "mañana"},
      {"latin1 is windows-1252",
       "ma\xF1"
       "ana \x80",
       "text/plain; charset=ISO-8859-1", "mañana €"},
      {"an unknown label falls back to utf-8",
       "ma\xC3\xB1"
       "ana",
       "text/plain; charset=x-nada", "mañana"},
      {"invalid utf-8 becomes U+FFFD",
       "a\xFF"
       "b",
       "application/json",
       "a\xEF\xBF\xBD"
       "b"},
      {"koi8-r",
       "\xD0\xD2\xC9\xD7\xC5"
       "\xD4",
       "text/plain; charset=koi8-r", "привет"},
      {"utf-16le by label", std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi"},
      {"a utf-8 mark overrides the label", "\xEF\xBB\xBF\xC3\xB1", "text/plain; charset=latin1",
       "ñ"},
      {"a utf-16be mark overrides the label", std::string("\xFE\xFF\0h\0i", 6),
       "text/plain; charset=utf-8", "hi"},
      {"the replacement encoding", "abc", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
  };
  // A byte order mark wins over the label and is left out of the text. Byte 0x80 becomes the euro
  // sign only because latin1 is read as windows-1252.
  for (const auto& c : cases) EXPECT_EQ(decode_body(c.body, c.content_type), c.text) << c.why;
}

}  // namespace
}  // namespace tevask::host
