/*
 * Carries a tool call from an approved proposal to an MCP server and back as text. The records at
 * the end hand the registry `run_mcp`, which builds a client and passes the proposal's destination
 * and arguments to `mcp_call`. That function owns a `Session` and takes it through initialize,
 * notification and request in that order, since the first reply supplies the id and protocol
 * version that the later posts carry. A failure at any step ends the call with that step's error
 * text.
 */
#include "agent/remote/mcp.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "agent/remote/mcp_messages.hpp"
#include "agent/remote/request.hpp"
#include "agent/remote/runner.hpp"
#include "agent/remote/url.hpp"
#include "agent/tools.hpp"
#include "ai/http.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::size_t kResultChars = 12'000;

// What the posts of one call share. It starts with no id and the client's own protocol version;
// the initialize step fills in both, so a session must not be reused for another call.
struct Session {
  std::string endpoint;
  std::optional<std::string> id;
  std::string protocol_version{mcp::kProtocolVersion};
};

// Builds the POST for a message from the session as it stands, so a change to `session` affects
// later posts only.
host::HttpRequest post(const Session& session, const mcp::Message& message) {
  host::HttpRequest request{.method = "POST", .url = session.endpoint};
  request.headers = {{"Accept", "application/json, text/event-stream"},
                     {"Content-Type", "application/json"}};
  if (session.id) request.headers.emplace_back("mcp-session-id", *session.id);
  // The version is settled by the initialize reply, so the initialize post itself carries no
  // version header.
  if (message.method != "initialize")
    request.headers.emplace_back("MCP-Protocol-Version", session.protocol_version);
  request.body = mcp::body(message);
  return request;
}

// The notification's reply only has to carry no error status: its body is never read, so the
// transfer stops as soon as the status line is in.
Result<void> notify(const host::HttpClient& client, const Session& session,
                    const mcp::Message& message) {
  ReplyReader reader;
  auto head = client.stream(
      post(session, message),
      [&](const host::HttpHead& h) {
        (void)reader.head(h);
        return false;
      },
      [](std::string_view) { return false; });
  std::optional<host::HttpError> transport;
  if (!head) transport = head.error();
  // With no expected id and no body stored, `finish` has only a refusal recorded by `head` or a
  // transport error to report.
  auto done = reader.finish(transport);
  if (!done) return fail(done.error());
  return {};
}

// One request and its reply's `result`; the initialize reply's session id is kept.
Result<Json> exchange(const host::HttpClient& client, Session& session,
                      const mcp::Message& message) {
  // Precondition: the message carries an id. The reader uses it to pick the matching event out of
  // a stream, and it is dereferenced again below, so notifications go through `notify` instead.
  ReplyReader reader(message.id);
  std::optional<std::string> session_id;
  auto head = client.stream(
      post(session, message),
      [&](const host::HttpHead& h) {
        std::string value = host::header_value(h.headers, "mcp-session-id");
        // `header_value` gives a plain string, so presence is looked up separately: a header sent
        // with an empty value still sets an id, a missing one leaves none.
        bool present = std::ranges::any_of(
            h.headers, [](const auto& header) { return header.first == "mcp-session-id"; });
        if (present) session_id = value;
        return reader.head(h);
      },
      [&](std::string_view data) { return reader.chunk(data); });
  std::optional<host::HttpError> transport;
  if (!head) transport = head.error();
  auto text = reader.finish(transport);
  if (!text) return fail(text.error());
  // Stored only once the reply has been read without error, and only for initialize; the reply to
  // the later request cannot replace the id.
  if (message.method == "initialize") session.id = session_id;
  return mcp::accept_reply(*text, *message.id);
}

}  // namespace

Result<std::string> mcp_call(mcp::Request kind, std::string_view endpoint, const Json& args,
                             const host::HttpClient& client) {
  auto valid = validate_remote_url(endpoint);
  if (!valid) return fail(valid.error());
  Session session{.endpoint = valid->href(), .id = std::nullopt};
  // The arguments are checked before anything is sent, but after the endpoint.
  auto request = mcp::request_message(kind, args);
  if (!request) return fail(request.error());

  auto initialized = exchange(client, session, mcp::initialize_message());
  if (!initialized) return fail(initialized.error());
  // `find` is used only on an object; anything else takes `end()`, which the check below turns
  // into the failure. A result of `{}` or `{"protocolVersion": 5}` fails the same way.
  auto version =
      initialized->is_object() ? initialized->find("protocolVersion") : initialized->end();
  if (!initialized->is_object() || version == initialized->end() || !version->is_string())
    return fail("Falta la versión MCP.");
  // From here on the posts carry the server's version instead of the one proposed.
  session.protocol_version = version->get<std::string>();

  // Must come between the two exchanges: the protocol has the client confirm initialization before
  // it makes normal requests.
  if (auto sent = notify(client, session, mcp::initialized_notification()); !sent)
    return fail(sent.error());

  auto result = exchange(client, session, *request);
  if (!result) return fail(result.error());
  return ai::truncate_chars(json::dump(*result), kResultChars);
}

namespace {

// `Kind` is a template parameter so that each instance is a plain function a record can hold. The
// address comes from the proposal, not from the current settings; `same_server` compares the two.
template <mcp::Request Kind>
Result<std::string> run_mcp(const activities::Proposal& p, Approval) {
  return run_guarded([&]() -> Result<std::string> {
    auto client = remote_client();
    if (!client) return fail(client.error());
    return mcp_call(Kind, p.destination, p.args, **client);
  });
}

std::string mcp_server(const Json&, const settings::Options& options) {
  return options.mcp_url;
}

// The server the user approved is still the configured one.
bool same_server(const settings::Settings& s, const activities::Proposal& p) {
  // The empty check comes first because an empty setting would equal an empty destination.
  return !s.agent.mcp_url.empty() && s.agent.mcp_url == p.destination;
}

// The same keys `request_message` reads from the arguments; renaming one here means renaming it
// there.
constexpr std::array<std::string_view, 2> kUseArgs{"herramienta", "argumentos"};

// Both records share destination and permission checks. Only the second is marked as changing
// something, and its label shows which tool is to be called.
const std::array<ToolRecord, 2> kMcpTools{{
    {.name = "listar_mcp",
     .description = "Consulta las herramientas del servidor MCP configurado. Requiere permiso.",
     .arguments = [](const catalog::ToolCatalog&) { return native_arguments({}); },
     .offered = Offered::WithMcp,
     .confirmation = Confirmation::Approval,
     .kept_after_read_limit = false,
     .reaches_outside = true,
     .decide = decide_native,
     .destination = mcp_server,
     .permitted = same_server,
     .run = run_mcp<mcp::Request::List>},
    {.name = "usar_mcp",
     .description = "Usa una herramienta de la lista MCP. argumentos es un objeto JSON "
                    "serializado. Requiere permiso.",
     .arguments = [](const catalog::ToolCatalog&) { return native_arguments(kUseArgs); },
     .offered = Offered::WithMcp,
     .confirmation = Confirmation::Approval,
     .kept_after_read_limit = false,
     .reaches_outside = true,
     .changes = true,
     .decide = decide_native,
     .destination = mcp_server,
     .permitted = same_server,
     .run = run_mcp<mcp::Request::Call>,
     .label = [](const activities::Proposal& p) { return arg_as_json(p.args, "herramienta"); }},
}};

}  // namespace

std::span<const ToolRecord> mcp_tool_records() {
  return kMcpTools;
}

}  // namespace tevask::agent::remote
