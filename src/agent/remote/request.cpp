#include "agent/remote/request.hpp"

#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>

#include "base/json.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::string_view kLookupTimeout = "Tiempo DNS agotado.";
constexpr std::string_view kNotPublic = "La dirección no es pública.";
constexpr std::string_view kRedirect = "Redirección sin seguir. Destino: ";
constexpr std::string_view kTooLarge = "Respuesta demasiado grande.";
constexpr std::string_view kNotUtf8 = "La respuesta no es texto UTF-8.";

bool loopback_counts_as_public() {
#ifdef TEVASK_TEST_HOOKS
  const char* value = std::getenv("TEVASK_TEST_LOOPBACK_PUBLIC");
  return value != nullptr && std::string_view(value) == "1";
#else
  return false;
#endif
}

// `at` points to the address's four bytes. Besides the private, shared, link-local and
// multicast ranges, the special-purpose ones that never reach a public host: the IETF protocol
// assignments (192.0.0.0/24), benchmarking (198.18.0.0/15) and the reserved 240.0.0.0/4 with
// the limited broadcast address at its end.
bool public_v4(const std::uint8_t* at, bool loopback_public) {
  const unsigned a = at[0], b = at[1], c = at[2];
  if (a == 127) return loopback_public;
  return !(a == 0 || a == 10 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || a >= 224 ||
           (a == 192 && b == 0 && c == 0) || (a == 198 && (b == 18 || b == 19)));
}

host::HttpClient::Config profile() {
  host::HttpClient::Config config;
  config.user_agent = std::string(kUserAgent);
  config.connect_timeout = kTotalLimit;
  config.total_timeout = kTotalLimit;
  return config;
}

}  // namespace

bool is_public_address(const IpAddress& address) {
  const bool loopback_public = loopback_counts_as_public();
  const auto& b = address.bytes;
  if (!address.v6) return public_v4(b.data(), loopback_public);
  if (loopback_public && std::all_of(b.begin(), b.begin() + 15, [](auto x) { return x == 0; }) &&
      b[15] == 1)
    return true;
  // Only global unicast, 2000::/3. The IPv4-mapped, IPv4-compatible and NAT64 forms lie outside
  // it and are refused whatever they carry.
  if ((b[0] & 0xE0) != 0x20) return false;
  // 6to4 (2002::/16) and Teredo (2001::/32) route to the IPv4 address written inside them, so
  // they are only as public as that address. Loopback stays refused here even in tests: no
  // test reaches loopback through them.
  if (b[0] == 0x20 && b[1] == 0x02) return public_v4(b.data() + 2, false);
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) {
    // The server's address in clear, the client's with every bit inverted.
    const std::array<std::uint8_t, 4> client = {
        static_cast<std::uint8_t>(~b[12]), static_cast<std::uint8_t>(~b[13]),
        static_cast<std::uint8_t>(~b[14]), static_cast<std::uint8_t>(~b[15])};
    return public_v4(b.data() + 4, false) && public_v4(client.data(), false);
  }
  return true;
}

#ifdef TEVASK_TEST_HOOKS
namespace {
// Test builds: a TEVASK_TEST_RESOLVE pin ("host:port:address", comma-separated, as curl's
// resolve list that the other remote tools get) answers for its host here too, and the port it
// names is where the connection goes, so a test reaches a server on loopback by a made-up name.
std::optional<SocketAddress> test_pin(const std::string& host) {
  const char* pins = std::getenv("TEVASK_TEST_RESOLVE");
  std::string_view rest = pins != nullptr ? pins : "";
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view pin = rest.substr(0, comma);
    rest = comma == rest.npos ? std::string_view{} : rest.substr(comma + 1);
    auto first = pin.find(':');
    auto second = first == pin.npos ? pin.npos : pin.find(':', first + 1);
    if (second == pin.npos || text::ascii_lower(pin.substr(0, first)) != host) continue;
    std::string port(pin.substr(first + 1, second - first - 1));
    std::string address(pin.substr(second + 1));
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    const bool v6 = address.find(':') != std::string::npos;
    auto parsed = url::parse("https://" + (v6 ? "[" + address + "]" : address) + "/");
    auto ip = parsed ? IpAddress::from_host(*parsed) : std::nullopt;
    if (!ip) continue;
    char* end = nullptr;
    unsigned long number = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number == 0 || number > 65535) continue;
    return SocketAddress{*ip, static_cast<std::uint16_t>(number)};
  }
  return std::nullopt;
}
}  // namespace
#endif

Result<SocketAddress> resolve_public_address(const std::string& host, const Resolver& resolver,
                                             std::chrono::milliseconds limit) {
#ifdef TEVASK_TEST_HOOKS
  if (!resolver) {
    if (auto pinned = test_pin(host)) {
      if (!is_public_address(pinned->ip)) return fail(std::string(kNotPublic));
      return *pinned;
    }
  }
#endif
  // The promise is shared with the lookup so that an answer arriving after the limit lands in
  // a promise nobody waits on any more, instead of in a frame that is gone.
  auto answer = std::make_shared<std::promise<Result<std::vector<IpAddress>>>>();
  auto future = answer->get_future();
  Resolver lookup = resolver ? resolver : Resolver(&host::resolve_host);
  auto work = [answer, lookup, host] { answer->set_value(lookup(host)); };
  // Queued behind other work, the lookup could wait out its whole limit unstarted.
  runtime::spawn_waiting("name-lookup", std::move(work));
  if (future.wait_for(limit) != std::future_status::ready) return fail(std::string(kLookupTimeout));
  auto addresses = future.get();
  if (!addresses) return fail(std::move(addresses.error()));
  for (const auto& ip : *addresses)
    if (is_public_address(ip)) return SocketAddress{ip, 443};
  return fail(std::string(kNotPublic));
}

Result<std::shared_ptr<host::HttpClient>> remote_client() {
  auto config = profile();
#ifdef TEVASK_TEST_HOOKS
  host::add_test_seams(config);
#endif
  return host::HttpClient::create(std::move(config));
}

Result<std::shared_ptr<host::HttpClient>> pinned_client(const SocketAddress& pinned) {
  auto config = profile();
  config.no_proxy = true;
  auto ip = pinned.ip.text();
  config.connect_to = (pinned.ip.v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(pinned.port);
#ifdef TEVASK_TEST_HOOKS
  // Only the trusted authority: a resolve pin would be overruled by the address pinned here.
  if (const char* ca = std::getenv("TEVASK_TEST_CA_FILE")) config.extra_ca_file = ca;
#endif
  return host::HttpClient::create(std::move(config));
}

std::optional<std::string> redirect_refusal(const host::HttpHead& head) {
  if (head.status < 300 || head.status > 399) return std::nullopt;
  auto location = host::header_value(head.headers, "location");
  bool shown = !location.empty() && std::ranges::all_of(location, [](char c) {
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
  return std::string(kRedirect) + (shown ? location : std::string("desconocido"));
}

ReplyReader::ReplyReader(std::optional<std::int64_t> expected_id, bool refuse_redirects,
                         std::size_t cap)
    : expected_id_(expected_id), refuse_redirects_(refuse_redirects), cap_(cap) {}

bool ReplyReader::head(const host::HttpHead& head) {
  if (refuse_redirects_) {
    if (auto refusal = redirect_refusal(head)) {
      error_ = std::move(*refusal);
      return false;
    }
  }
  if (head.status >= 400 && head.status <= 599) {
    error_ = "El servidor respondió con el estado " + std::to_string(head.status) + ".";
    return false;
  }
  // Byte for byte: "Text/Event-Stream" is read as a plain body.
  event_stream_ = host::header_value(head.headers, "content-type").starts_with("text/event-stream");
  return true;
}

bool ReplyReader::chunk(std::string_view data) {
  if (error_ || found_) return false;
  if (buffer_.size() + data.size() > cap_) {
    error_ = std::string(kTooLarge);
    return false;
  }
  buffer_.append(data);
  if (!event_stream_ || !expected_id_) return true;
  // Only lines completed by this chunk are new: each line is examined once, so a long stream
  // costs its length, not its length times its number of chunks.
  // The search for a line feed resumes where the last one stopped, so one long line sent in
  // many chunks is not searched again from its start each time.
  std::string_view all = buffer_;
  while (true) {
    auto end = all.find('\n', searched_);
    if (end == std::string_view::npos) {
      searched_ = all.size();
      break;
    }
    auto line = all.substr(scanned_, end - scanned_);
    scanned_ = searched_ = end + 1;
    if (examine(line)) return false;
  }
  return true;
}

bool ReplyReader::examine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() < 5 || !line.starts_with("data:")) return false;
  auto rest = utf8::make_valid(line.substr(5));
  auto value = Json::parse(rest, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return false;
  auto id = value.find("id");
  if (id == value.end()) return false;
  bool match = false;
  if (id->is_number_unsigned())
    match =
        *expected_id_ >= 0 && id->get<std::uint64_t>() == static_cast<std::uint64_t>(*expected_id_);
  else if (id->is_number_integer())
    match = id->get<std::int64_t>() == *expected_id_;
  if (match) found_ = std::move(rest);
  return match;
}

Result<std::string> ReplyReader::finish(const std::optional<host::HttpError>& transport) {
  if (found_) return std::move(*found_);
  if (error_) return fail(std::move(*error_));
  if (transport) return fail(transport->message);
  // The last line needs no line feed.
  if (event_stream_ && expected_id_ && scanned_ < buffer_.size() &&
      examine(std::string_view(buffer_).substr(scanned_)))
    return std::move(*found_);
  if (!utf8::is_valid(buffer_)) return fail(std::string(kNotUtf8));
  return std::move(buffer_);
}

Result<std::string> read_remote_reply(const host::HttpClient& client,
                                      const host::HttpRequest& request,
                                      std::optional<std::int64_t> expected_id,
                                      bool refuse_redirects) {
  ReplyReader reader(expected_id, refuse_redirects);
  auto head = client.stream(
      request, [&](const host::HttpHead& h) { return reader.head(h); },
      [&](std::string_view data) { return reader.chunk(data); });
  if (!head) return reader.finish(head.error());
  return reader.finish(std::nullopt);
}

}  // namespace tevask::agent::remote
