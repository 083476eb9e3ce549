/*
 * Turns address text into a Url and back, and reads and writes form-encoded pairs. The parser
 * first has prepare trim and repair the raw text, then walks it byte by byte through a state
 * machine that fills one Url, borrowing from the base what a relative address leaves out. Host
 * text goes to parse_host, which picks the IPv6, opaque, IPv4 or domain form and returns both the
 * text and the numbers. Components are percent-encoded as they are stored, so href and pathname
 * only join strings. Failures travel up as an empty optional.
 */
#include "base/url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::url {
namespace {

// The percent-encode sets, each a superset of the one before it; every byte past 0x7E (all of
// UTF-8's non-ASCII bytes) is in all of them.
enum class Set { C0, Fragment, Query, SpecialQuery, Path, Userinfo, Component, Form };

// "%" is listed only for Component and Form. With the other sets an escape already in the input,
// such as "%20", passes through unchanged instead of becoming "%2520".
bool in_set(unsigned char c, Set set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto any = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != chars.npos; };
  switch (set) {
    case Set::C0:
      return false;
    case Set::Fragment:
      return any(" \"<>`");
    case Set::Query:
      return any(" \"#<>");
    case Set::SpecialQuery:
      return any(" \"#<>'");
    case Set::Path:
      // Node's URL, the reference this parser is checked against, leaves "^" in paths.
      return any(" \"#<>?`{}");
    case Set::Userinfo:
      return any(" \"#<>?^`{}/:;=@[\\]|");
    case Set::Component:
      return any(" \"#<>?^`{}/:;=@[\\]|$%&+,");
    case Set::Form:
      return any(" \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
  }
  return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Works on single bytes: 0xE9 gives E from the high four bits and 9 from the low four, so "%E9". A
// two-byte UTF-8 letter therefore becomes two escapes.
void encode_byte(std::string& out, unsigned char c, Set set) {
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

void encode_into(std::string& out, std::string_view s, Set set) {
  for (char c : s) encode_byte(out, static_cast<unsigned char>(c), set);
}

// Gives -1 for a non-digit. ipv4_number uses it for octal and decimal too, by comparing the result
// with its radix.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes such as "%4" or "%zz" are kept as they stand. It makes one pass, so "%2541"
// becomes "%41" and not "A". The result can hold arbitrary bytes, which is why the callers pass it
// through utf8::make_valid.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// This and is_digit take an int so that the parsers can hand them the end marker -1, which falls
// in no range.
bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
char lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// ---- IPv4 -------------------------------------------------------------------------------

// One part of an IPv4 host in decimal, octal ("0" prefix) or hex ("0x"); none when it is not a
// number. Values past 2^32 are held at 2^32 + 1, which no rule accepts.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    // Digits may be missing after the prefix: "0x" alone leaves an empty string, and the loop
    // below then yields 0.
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    // A lone "0" is too short for this branch and is read as decimal. "010" gives 8, while "08"
    // fails below because 8 is not less than the radix.
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    // Clamping at each step keeps the product within 64 bits however many digits follow: it is at
    // most (2^32 + 1) * 16 + 15.
    value = std::min<std::uint64_t>(
        value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d),
        (std::uint64_t{1} << 32) + 1);
  }
  return value;
}

// Keeps empty parts, so "a.b." gives "a", "b" and "". The result has at least one entry, even for
// empty input, so callers may use back() at once. The parts are views into `s`, whose text must
// outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == s.npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts;
}

// Decides whether a name has to be read as an IPv4 address. One trailing dot is ignored.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  // The all-digits test is needed besides ipv4_number: in "a.09" the last part is no valid octal
  // number, but the name must still go to parse_ipv4 and be refused there rather than pass as a
  // domain.
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return is_digit(c); })) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier parts leave, so its limit is 2^32 for one
  // part, 2^24 for two and 2^8 for four. The clamped value from ipv4_number is above the largest
  // of these.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t value = numbers.back();
  // Earlier parts fill the address from the top byte down. "127.1" starts at 1 and adds 127 << 24,
  // giving 0x7F000001, which is 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(value);
}

std::string ipv4_text(std::uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
         std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

// ---- IPv6 -------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // Index of the piece right after the "::", unset until one is seen.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Gives -1 past the end, so looking ahead needs no bounds check.
  auto at = [&](std::size_t i) -> int {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one piece of its own, which stays zero, so it stands for at least one zero
    // piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    // Text left over after eight pieces is an error. This test also keeps address[piece] in range
    // below.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the lengths of the two gaps ambiguous.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex belong to a dotted IPv4 tail, so step back and read them again
      // as decimal. The tail fills two pieces, so it can start at piece 6 at the latest.
      p -= length;
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned n = static_cast<unsigned>(at(p) - '0');
          // A digit after a leading 0 is refused, so "01" fails here instead of being read as
          // octal as in a plain IPv4 host.
          if (!part)
            part = n;
          else if (*part == 0)
            return std::nullopt;
          else
            part = *part * 10 + n;
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one piece: "1.2" gives 1 * 0x100 + 2 = 0x0102. The piece moves
        // on after the second and the fourth part.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ":" at the end fails, as in "1:". In "1::" the next character is another ":",
      // which the top of the loop takes as the compression.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces written after "::" to the end, last one first, leaving the zeros in the
    // gap. For "::1", compress is 1 and piece is 2, so a single swap exchanges address[7] with
    // address[1].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string ipv6_text(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
  // the earlier of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    // When there was no zero at i, j equals i, so step by one to keep the loop moving.
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && a[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // Past the start, the piece before has already written one ":", so one more completes the
      // "::". For 1,0,0,0,0,0,0,1 this gives "1:" + ":" + "1".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char buf[8];
    auto end = std::to_chars(buf, buf + sizeof buf, a[i], 16).ptr;
    out.append(buf, end);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- domains ----------------------------------------------------------------------------

bool forbidden_host(unsigned char c) {
  // The explicit length is needed because the list starts with a NUL byte, which would otherwise
  // end the string at once.
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(static_cast<char>(c)) !=
         std::string_view::npos;
}
bool forbidden_domain(unsigned char c) {
  return forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// UTS #46 processing as the URL Standard asks (not strict): non-transitional, bidi and joiner
// checks on, hyphen and length rules off.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii =
      std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII names only need lower-casing and skip ICU. A label starting with "xn--" is encoded
  // Unicode that has to be decoded and checked, so it takes the long way.
  if (ascii) {
    auto lowered = text::ascii_lower(domain);
    bool punycode = std::ranges::any_of(split_dots(lowered),
                                        [](std::string_view l) { return l.starts_with("xn--"); });
    if (!punycode) return lowered;
  }
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                     out.data(), static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow n holds the length that is needed, so the second call fits. The status must be
    // cleared first, since ICU functions return without working when handed a failure.
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(n), '\0');
    info = UIDNA_INFO_INITIALIZER;
    n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
  }
  uidna_close(idna);
  constexpr uint32_t kLenient = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // ICU reports call failures in the status but faults in the name itself in info.errors, so both
  // are checked.
  if (U_FAILURE(status) || (info.errors & ~kLenient) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  // A name made only of ignored characters, such as a soft hyphen, maps to nothing.
  if (out.empty()) return std::nullopt;
  return out;
}

// There is no decoding, lower-casing or IPv4 reading here: the text is kept, with only controls
// and non-ASCII bytes escaped. Empty text is accepted and gives an Empty host.
std::optional<Host> opaque_host(std::string_view s) {
  for (char c : s)
    if (c != '%' && forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
  Host host;
  encode_into(host.text, s, Set::C0);
  host.kind = host.text.empty() ? HostKind::Empty : HostKind::Opaque;
  return host;
}

// ---- paths ------------------------------------------------------------------------------

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
bool is_normal_drive_letter(std::string_view s) {
  return is_drive_letter(s) && s[1] == ':';
}
// The two characters must be the whole text or be followed by a delimiter: "C:/x" and "C|" count,
// "C:x" does not.
bool starts_with_drive_letter(std::string_view rest) {
  if (rest.size() < 2 || !is_drive_letter(rest.substr(0, 2))) return false;
  return rest.size() == 2 || std::string_view("/\\?#").find(rest[2]) != std::string_view::npos;
}

// Escaped dots count as dots here and in double_dot, so "%2e%2e" climbs a directory just as ".."
// does.
bool single_dot(std::string_view s) {
  return s == "." || text::ascii_lower(s) == "%2e";
}
bool double_dot(std::string_view s) {
  auto l = text::ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

void shorten(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normal_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Overwrites all four host fields together, so the numbers cannot go stale against the text.
void set_host(Url& url, const Host& host) {
  url.host_kind = host.kind;
  url.host = host.text;
  url.ipv4 = host.ipv4;
  url.ipv6 = host.ipv6;
}

void copy_authority(Url& url, const Url& base) {
  url.username = base.username;
  url.password = base.password;
  url.host_kind = base.host_kind;
  url.host = base.host;
  url.ipv4 = base.ipv4;
  url.ipv6 = base.ipv6;
  url.port = base.port;
}

// Leading and trailing C0 controls and spaces go, tabs and line breaks anywhere go, and bytes
// that are not UTF-8 become U+FFFD, as a text handed to the parser would already be.
std::string prepare(std::string_view input) {
  auto is_c0_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return utf8::is_valid(out) ? out : utf8::make_valid(out);
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  HostName,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::special() const {
  return is_special_scheme(scheme);
}

// Each segment brings its own slash: {"a", ""} gives "/a/", {""} gives "/", and no segments give
// an empty string.
std::string Url::pathname() const {
  if (opaque) return *opaque;
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

// An empty query yields nothing here, while href still writes its "?". The same holds for hash and
// "#".
std::string Url::search() const {
  return query && !query->empty() ? "?" + *query : std::string();
}

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string Url::host_port() const {
  return port ? host + ":" + std::to_string(*port) : host;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host_kind != HostKind::None) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_port();
  } else if (!opaque && path.size() > 1 && path[0].empty()) {
    // Keeps "web+x:/.//p" from reading back as a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Host> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return std::nullopt;
    return Host{HostKind::Ipv6, ipv6_text(*pieces), 0, *pieces};
  }
  if (!special) return opaque_host(input);
  // Decoding comes before the IDNA step and the forbidden-character check, so an escaped delimiter
  // such as "%2F" is caught as the "/" it stands for.
  auto domain = utf8::make_valid(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii)
    if (forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    return Host{HostKind::Ipv4, ipv4_text(*v4), *v4, {}};
  }
  return Host{HostKind::Domain, *ascii, 0, {}};
}

std::optional<Url> parse(std::string_view raw, const Url* base) {
  const std::string s = prepare(raw);
  const auto size = static_cast<std::ptrdiff_t>(s.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) : -1;
  };
  auto rest = [&](std::ptrdiff_t i) {
    return std::string_view(s).substr(static_cast<std::size_t>(i));
  };

  Url url;
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  constexpr int kEof = -1;

  // Each turn handles one byte in one state, with the end of the text as a last byte of -1. A
  // state that steps p back hands the same byte to the next state. The index is signed because it
  // can drop to -1 in between.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    // Computed before the switch, so it reflects the scheme as it was when the turn began. States
    // that set url.scheme themselves must call url.special() again or test "\" directly.
    const bool special = url.special();
    // A path or authority ends at these; "\" counts as "/" in the special schemes.
    const bool slash = c == '/' || (special && c == '\\');
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;
      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special() && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque = "";
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: start over, reading the whole text as relative.
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        }
        break;
      case State::NoScheme:
        // Without a base a relative text has nothing to resolve against. An opaque base such as
        // "mailto:x" has no segments to work on, so only a "#fragment" can be applied to it.
        if (base == nullptr || (base->opaque && c != '#')) return std::nullopt;
        if (base->opaque) {
          url.scheme = base->scheme;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else {
          state = base->scheme == "file" ? State::File : State::Relative;
          --p;
        }
        break;
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::Relative:
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // How much of the base survives depends on the next byte. Empty text keeps path and
          // query, "?" keeps the path, "#" keeps both, and anything else drops the query and the
          // last segment: "c" against "/a/b" gives "/a/c". The base's fragment is not carried
          // over.
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten(url);
            state = State::Path;
            --p;
          }
        }
        break;
      case State::RelativeSlash:
        // A second slash starts a new authority. After a single one the base's authority is kept
        // and the path starts afresh.
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority(url, *base);
          state = State::Path;
          --p;
        }
        break;
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/')
          ++p;
        else
          --p;
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;
      case State::Authority:
        if (c == '@') {
          // Another "@" shows that the previous one belonged to the credentials, so it is put back
          // in escaped form: "a@b@h" gives the username "a%40b" and the host "h". Only the first
          // ":" separates the password.
          if (at_sign_seen) buffer = "%40" + buffer;
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            encode_byte(password_token_seen ? url.password : url.username,
                        static_cast<unsigned char>(b), Set::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || slash || c == '?' || c == '#') {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::HostName;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::HostName:
        // Colons inside brackets belong to an IPv6 host and do not start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, special);
          if (!host) return std::nullopt;
          set_host(url, *host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || slash || c == '?' || c == '#') {
          --p;
          // An empty host fails only in the special schemes; elsewhere parse_host turns it into an
          // Empty host.
          if (special && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, special);
          if (!host) return std::nullopt;
          set_host(url, *host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;
      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || slash || c == '?' || c == '#') {
          if (!buffer.empty()) {
            auto digits = buffer.find_first_not_of('0');
            auto significant = digits == buffer.npos ? std::string("0") : buffer.substr(digits);
            // Leading zeros are gone by now, so "00080" is 80. The length test comes first and
            // keeps std::stoul from seeing a number too large for it, which would throw.
            if (significant.size() > 5 || std::stoul(significant) > 65535) return std::nullopt;
            auto port = static_cast<std::uint16_t>(std::stoul(significant));
            if (default_port(url.scheme) == port)
              url.port.reset();
            else
              url.port = port;
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;
      case State::File:
        // This state is also reached from a relative text with a file base, when no scheme has
        // been set yet.
        url.scheme = "file";
        url.host_kind = HostKind::Empty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_drive_letter(rest(p)))
              shorten(url);
            else
              url.path.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            copy_authority(url, *base);
            if (!starts_with_drive_letter(rest(p)) && !base->path.empty() &&
                is_normal_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer)) {
            // The buffer stays: the path state takes it as the drive.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host_kind = HostKind::Empty;
            url.host.clear();
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, true);
            if (!host) return std::nullopt;
            if (host->text == "localhost") host = Host{HostKind::Empty, "", 0, {}};
            set_host(url, *host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;
      case State::Path:
        if (c == kEof || slash || c == '?' || c == '#') {
          if (double_dot(buffer)) {
            shorten(url);
            // A dot segment that ends the path leaves an empty segment behind to keep the trailing
            // slash: "/a/b/.." gives "/a/". When a slash follows, the next segment takes that
            // place.
            if (!slash) url.path.emplace_back();
          } else if (single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!single_dot(buffer)) {
            // Writes the drive "C|" as "C:", which is the only form shorten recognises as a drive
            // to keep.
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer))
              buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          encode_byte(buffer, static_cast<unsigned char>(c), Set::Path);
        }
        break;
      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          encode_byte(*url.opaque, static_cast<unsigned char>(c), Set::C0);
        }
        break;
      case State::Query:
        if (c == '#' || c == kEof) {
          // The query is escaped as a whole once it ends. The special schemes also escape the
          // single quote. The query was set to "" before this state was entered, so the
          // dereference is valid.
          encode_into(*url.query, buffer, special ? Set::SpecialQuery : Set::Query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::Fragment:
        if (c != kEof) encode_byte(*url.fragment, static_cast<unsigned char>(c), Set::Fragment);
        break;
    }
    // Only a state that has taken the end marker without stepping back ends the loop. One that
    // stepped back lets its successor see the end too, so defaults such as the "/" path are still
    // filled in.
    if (p >= size) break;
  }
  return url;
}

// Empty items are skipped, so "a=1&&b" gives two pairs, the second with an empty value. Only the
// first "=" splits: "a=b=c" gives "a" and "b=c".
FormPairs parse_form(std::string_view query) {
  FormPairs pairs;
  while (true) {
    auto amp = query.find('&');
    auto item = query.substr(0, amp);
    if (!item.empty()) {
      auto eq = item.find('=');
      std::string name(item.substr(0, eq));
      std::string value(eq == item.npos ? std::string_view() : item.substr(eq + 1));
      // "+" must be replaced before decoding; the other way round, a "%2B" would decode to "+" and
      // then turn into a space.
      std::ranges::replace(name, '+', ' ');
      std::ranges::replace(value, '+', ' ');
      pairs.emplace_back(utf8::make_valid(percent_decode(name)),
                         utf8::make_valid(percent_decode(value)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

// Spaces are handled ahead of encode_byte, which would write them as "%20". The Form set escapes
// "&", "=", "+" and "%", so names and values read back unchanged through parse_form if they are
// valid UTF-8.
std::string serialize_form(const FormPairs& pairs) {
  auto encode = [](std::string& out, std::string_view s) {
    for (char c : utf8::make_valid(s)) {
      if (c == ' ')
        out += '+';
      else
        encode_byte(out, static_cast<unsigned char>(c), Set::Form);
    }
  };
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair writes at least its "=", so a non-empty `out` means a pair came before, even one
    // with an empty name and value.
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

}  // namespace tevask::url
