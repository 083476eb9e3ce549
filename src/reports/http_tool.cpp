/*
 * Sends one HTTP request built from plain text fields and turns the reply into a record that can
 * be written as JSON. http_request does the work in two stages: it first checks the URL, sizes,
 * method, body and header lines, returning at the first failure, and only then starts the
 * exchange. During the exchange a callback gathers the reply in a buffer with a fixed ceiling, and
 * the helpers above it make headers, body and error text fit to display. The two header validators
 * keep no state and can be called on their own.
 */
#include "reports/http_tool.hpp"

#include <algorithm>
#include <vector>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "host/http.hpp"

namespace tevask::reports {
namespace {

using json::written;
// The strings are the JSON keys. A member added to HttpToolResult stays out of the output until it
// is listed here too.
constexpr std::array<json::Field<HttpToolResult>, 5> kResultFields{{
    written<&HttpToolResult::status>("status"),
    written<&HttpToolResult::headers>("headers"),
    written<&HttpToolResult::body>("body"),
    written<&HttpToolResult::duration>("duration"),
    written<&HttpToolResult::truncated>("truncated"),
}};

// Entries must be lower case, because http_request lowers a name before looking it up here.
constexpr std::string_view kTransport[] = {"host", "connection", "content-type", "content-length",
                                           "transfer-encoding"};

// Tab and visible ASCII (space to "~") are shown; any other byte hides the whole value.
bool printable(std::string_view value) {
  // An empty value passes, so such a header is shown as its name and a colon, not as binary.
  return std::all_of(value.begin(), value.end(), [](char c) {
    return c == '\t' ||
           (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E);
  });
}

// The reply's headers, values of one name next to each other in the order names first came.
std::string headers_text(const host::Headers& headers) {
  // Names are compared byte for byte. Headers A: 1, B: 2, A: 3 come out as the lines A: 1, A: 3,
  // B: 2.
  std::string out;
  std::vector<bool> done(headers.size(), false);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (done[i]) continue;
    // Starting at i itself writes the first header of a name through the same path as its repeats;
    // done then keeps the outer loop from writing those repeats again.
    for (std::size_t j = i; j < headers.size(); ++j) {
      if (done[j] || headers[j].first != headers[i].first) continue;
      done[j] = true;
      if (!out.empty()) out += '\n';
      out += headers[j].first + ": " +
             (printable(headers[j].second) ? headers[j].second : "[binario]");
    }
  }
  return out;
}

// Removes the occurrences of part from left to right. The search resumes at the erased position,
// where the following text has moved.
std::string without(std::string text, const std::string& part) {
  // An empty part is found at every position and erasing it changes nothing, so the loop below
  // would not end.
  if (part.empty()) return text;
  for (auto at = text.find(part); at != text.npos; at = text.find(part, at))
    text.erase(at, part.size());
  return text;
}

}  // namespace

void write(json::Writer& w, const HttpToolResult& r) {
  json::write_record(w, r, kResultFields);
}

bool valid_header_name(std::string_view name) {
  // RFC 9110 token characters.
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSymbols.find(c) != kSymbols.npos;
  });
}

// Bytes from 0x80 up pass, so text beyond ASCII can be sent, and so does an empty value.
bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

Result<HttpToolResult> http_request(const std::string& method, const std::string& url,
                                    const std::string& headers, const std::string& body,
                                    std::chrono::milliseconds limit) {
  auto parsed = url::parse(url);
  if (!parsed) return fail("URL no válida.");
  if ((parsed->scheme != "http" && parsed->scheme != "https") || parsed->has_credentials())
    return fail("Usa una URL HTTP o HTTPS sin credenciales.");
  if (headers.size() > kMaxHeadersText || body.size() > kMaxBodyText)
    return fail("Petición demasiado grande.");
  host::HttpClient::Config config;
  config.connect_timeout = limit;
  config.total_timeout = limit;
#ifdef TEVASK_TEST_HOOKS
  host::add_test_seams(config);
#endif
  // The client is created before the method is looked at, so a failure here is reported ahead of
  // an unsupported method.
  auto client = host::HttpClient::create(std::move(config));
  if (!client) return fail(std::move(client.error()));
  if (method != "GET" && method != "HEAD" && method != "POST") return fail("Método no admitido.");

  host::HttpRequest request;
  request.method = method;
  request.url = parsed->href();
  request.timeout = limit;
  // Only POST carries a body; for GET and HEAD the text in body is ignored once its size has been
  // checked.
  if (method == "POST") {
    // Parsing is only a check: the body goes out exactly as given, with its spacing and any
    // repeated keys.
    auto json_body = json::parse(body, json::Duplicates::KeepAll, 128);
    if (!json_body) return fail("El cuerpo debe ser JSON válido: " + json_body.error());
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body;
  }
  std::string_view rest = headers;
  while (!rest.empty()) {
    auto eol = rest.find('\n');
    auto line = rest.substr(0, eol);
    rest.remove_prefix(eol == rest.npos ? rest.size() : eol + 1);
    // Drops the carriage return of a CRLF line end, and only when a newline really followed.
    if (eol != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (text::trim(line).empty()) continue;
    // The first colon splits the line, so a value may contain more of them: "X-Time: 10:30" gives
    // the value "10:30".
    auto colon = line.find(':');
    if (colon == line.npos) return fail("Falta el valor de una cabecera.");
    auto name = text::trim(line.substr(0, colon));
    auto value = text::trim(line.substr(colon + 1));
    if (std::find(std::begin(kTransport), std::end(kTransport), text::ascii_lower(name)) !=
        std::end(kTransport))
      return fail("La aplicación gestiona las cabeceras de transporte y Content-Type.");
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  // What the lines hold is checked as sending would, before anything goes out: a line break
  // or another control character in a header would change what the request says.
  for (const auto& [name, value] : request.headers) {
    // A name that fails may hold any bytes, so it is made valid UTF-8 before it is quoted. The
    // message below can quote the name as it is, since it has passed by then.
    if (!valid_header_name(name))
      return fail("Nombre de cabecera HTTP no válido: «" + utf8::make_valid(name) + "».");
    if (!valid_header_value(value))
      return fail("Valor de cabecera HTTP no válido en «" + name + "».");
  }

  HttpToolResult result;
  std::string kept;
  auto started = std::chrono::steady_clock::now();
  auto on_head = [](const host::HttpHead&) { return true; };
  auto on_chunk = [&](std::string_view piece) {
    // kept never grows past kMaxReplyBody, so the subtraction cannot wrap. With 524,000 bytes
    // kept, a piece of 288 still fits whole; one of 1,000 adds its first 288 and sets truncated.
    if (piece.size() <= kMaxReplyBody - kept.size()) {
      kept.append(piece);
      return true;
    }
    kept.append(piece.substr(0, kMaxReplyBody - kept.size()));
    result.truncated = true;
    return false;  // the rest is not read: the connection is dropped
  };
  auto head = (*client)->stream(request, on_head, on_chunk);
  // The error may quote the address as typed or as the parser rewrote it, so both forms are
  // removed.
  if (!head) return fail(without(without(std::move(head.error().message), url), request.url));
  result.status = static_cast<std::uint16_t>(head->status);
  result.headers = headers_text(head->headers);
  // The cut at the size limit can fall inside a multi-byte character, and a reply need not be
  // UTF-8 at all.
  result.body = utf8::make_valid(kept);
  result.duration =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  return result;
}

}  // namespace tevask::reports
