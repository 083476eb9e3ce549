/*
 * Turns the bytes of an HTTP body into valid UTF-8, whatever encoding they came in. decode_body
 * reads the charset parameter out of the content type, looks the label up in a fixed table and
 * takes UTF-8 when either step gives nothing. A byte order mark at the start of the body overrides
 * that choice. UTF-8 is repaired in place of being converted, two special encodings are handled by
 * hand, and the rest go through ICU.
 */
#include "host/http_charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::host {
namespace {

// One row of the table. A row with an empty converter needs its own branch in decode_body ahead of
// the final via_icu call. The UTF-8 row must stay first, since decode_body takes index 0 as its
// default.
struct Encoding {
  std::string_view name;       // the Encoding Standard's name
  std::string_view converter;  // ICU's converter for it; empty where ICU is not used
  // Written in lower case, because find_encoding lowers only the label it is given and then
  // compares exactly.
  std::initializer_list<std::string_view> labels;
};

// The Encoding Standard's label table.
const std::array<Encoding, 40> kEncodings{{
    {"UTF-8",
     "",
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", "ibm-866", {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2",
     "ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
      "iso_8859-2:1987", "l2", "latin2"}},
    {"ISO-8859-3",
     "ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
      "iso_8859-3:1988", "l3", "latin3"}},
    {"ISO-8859-4",
     "ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
      "iso_8859-4:1988", "l4", "latin4"}},
    {"ISO-8859-5",
     "ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
      "iso_8859-5", "iso_8859-5:1988"}},
    {"ISO-8859-6",
     "ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
      "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
      "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7",
     "ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
      "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8",
     "ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
      "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10",
     "ISO-8859-10",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15",
     "ISO-8859-15",
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", "ISO-8859-16", {"iso-8859-16"}},
    {"KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", "KOI8-U", {"koi8-ru", "koi8-u"}},
    {"macintosh", "macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874",
     "windows-874",
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", "windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", "windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
    {"windows-1252",
     "windows-1252",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
      "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
      "us-ascii", "windows-1252", "x-cp1252"}},
    {"windows-1253", "windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254",
     "windows-1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", "windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", "windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", "windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", "windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", "x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK",
     "GBK",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
      "iso-ir-58", "x-gbk"}},
    {"gb18030", "GB18030", {"gb18030"}},
    {"Big5", "Big5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    {"Shift_JIS",
     "windows-31j",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
      "x-sjis"}},
    {"EUC-KR",
     "windows-949",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
      "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
    {"replacement",
     "",
     {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"UTF-16BE", "UTF-16BE", {"unicodefffe", "utf-16be"}},
    {"UTF-16LE",
     "UTF-16LE",
     {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"x-user-defined", "", {"x-user-defined"}},
}};

// Gives a pointer into the static table, valid for the life of the program, or null for an unknown
// label.
const Encoding* find_encoding(std::string_view label) {
  // Labels are matched after ASCII white space is trimmed, without ASCII case.
  constexpr std::string_view kSpace = "\t\n\f\r ";
  auto first = label.find_first_not_of(kSpace);
  // An empty label, or one of white space alone, names nothing.
  if (first == label.npos) return nullptr;
  // For " UTF-8 " first is 1 and the last kept index is 5, so the length is 5 - 1 + 1 = 5.
  label = label.substr(first, label.find_last_not_of(kSpace) - first + 1);
  const std::string lower = text::ascii_lower(label);
  for (const auto& e : kEncodings)
    for (auto l : e.labels)
      if (l == lower) return &e;
  return nullptr;
}

bool is_http_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
// Form feed is not in this set, though find_encoding does trim it from a label.
bool is_http_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Decodes through UTF-16: ICU reads the bytes into a UnicodeString, which is then written out as
// UTF-8.
std::string via_icu(std::string_view body, std::string_view converter) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(
      ucnv_open(std::string(converter).c_str(), &status), &ucnv_close);
  // If ICU cannot open the converter, the body is read as UTF-8 with its invalid parts repaired,
  // so the caller still gets valid text.
  if (U_FAILURE(status)) return utf8::make_valid(body);
  // ICU's default substitution writes U+FFFD for every sequence that does not decode.
  icu::UnicodeString decoded(body.data(), static_cast<int32_t>(body.size()), cnv.get(), status);
  if (U_FAILURE(status)) return utf8::make_valid(body);
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

}  // namespace

// Walks the header once with a single cursor, i, which both lambdas move. Gives nullopt when the
// type is malformed and also when it has no charset. For "text/html; charset=GBK; charset=big5"
// the result is "GBK".
std::optional<std::string> media_type_charset(std::string_view s) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_http_space(s[i])) ++i;
  };
  auto token = [&] {
    std::size_t start = i;
    while (i < s.size() && is_http_token_char(s[i])) ++i;
    return s.substr(start, i - start);
  };
  skip_space();
  // A type with no slash, such as "text", is refused here, before any parameter is looked at.
  if (token().empty() || i >= s.size() || s[i] != '/') return std::nullopt;
  ++i;
  if (token().empty()) return std::nullopt;
  skip_space();
  // Only a ";" or the end may follow the subtype, so "text/html charset=gbk" gives nullopt.
  if (i < s.size() && s[i] != ';') return std::nullopt;
  std::optional<std::string> charset;
  // Each pass starts with i on a ";", because every path through the body stops at one or at the
  // end. The step past it guarantees progress.
  while (i < s.size()) {
    ++i;  // the ";"
    skip_space();
    std::size_t name_start = i;
    while (i < s.size() && s[i] != ';' && s[i] != '=') ++i;
    // Space before the "=" stays in the name, so "charset =gbk" does not count as a charset.
    std::string name = text::ascii_lower(s.substr(name_start, i - name_start));
    if (i >= s.size()) break;
    // A name without a value is dropped; i stays on the ";" for the next pass to step over.
    if (s[i] == ';') continue;
    ++i;  // the "="
    std::string value;
    // Inside quotes a ";" belongs to the value, so this form needs its own scan. Whatever stands
    // between the closing quote and the next ";" is skipped.
    if (i < s.size() && s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        // A backslash gives way to the character after it, so \" adds a quote instead of ending
        // the value. A backslash that is the last character is kept.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
      while (i < s.size() && s[i] != ';') ++i;
    } else {
      // Space after the "=" stays at the front of the value; find_encoding trims it later.
      std::size_t value_start = i;
      while (i < s.size() && s[i] != ';') ++i;
      std::string_view raw = s.substr(value_start, i - value_start);
      while (!raw.empty() && is_http_space(raw.back())) raw.remove_suffix(1);
      value = raw;
      // An empty unquoted value is passed over, so "charset=;charset=gbk" still finds "gbk". An
      // empty quoted one is kept and blocks later ones.
      if (value.empty()) continue;
    }
    // The first occurrence of a parameter wins.
    if (name == "charset" && !charset) charset = std::move(value);
  }
  return charset;
}

// The view points at a string literal in the table, so it stays valid. "latin1" gives
// "windows-1252".
std::optional<std::string_view> encoding_for_label(std::string_view label) {
  const Encoding* e = find_encoding(label);
  if (e == nullptr) return std::nullopt;
  return e->name;
}

// An absent, malformed or unknown charset leaves the default, UTF-8, in place.
std::string decode_body(std::string_view body, std::string_view content_type) {
  const Encoding* encoding = &kEncodings[0];
  if (auto charset = media_type_charset(content_type))
    if (const Encoding* named = find_encoding(*charset)) encoding = named;

  // The marks are tested before the named encoding, so they win over the header. Each is cut off
  // and does not reach the text: FF FE 41 00 gives "A".
  if (body.starts_with("\xEF\xBB\xBF")) return utf8::make_valid(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return via_icu(body.substr(2), "UTF-16LE");
  if (body.starts_with("\xFE\xFF")) return via_icu(body.substr(2), "UTF-16BE");

  if (encoding->name == "UTF-8") return utf8::make_valid(body);
  // Nothing is decoded for this encoding: a body of any length above zero becomes a single U+FFFD.
  if (encoding->name == "replacement") return body.empty() ? "" : "\xEF\xBF\xBD";
  if (encoding->name == "x-user-defined") {
    std::string out;
    for (unsigned char b : body) {
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else {
        // U+F780 to U+F7FF, three UTF-8 bytes.
        char32_t c = 0xF780 + (b - 0x80);
        // Byte 0x80 becomes U+F780, written EF 9E 80, and 0xFF becomes U+F7FF, written EF 9F BF.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  // The rows with an empty converter have all returned by now, so ICU gets a real name.
  return via_icu(body, encoding->converter);
}

}  // namespace tevask::host
