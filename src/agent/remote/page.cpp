#include "agent/remote/page.hpp"

#include <array>

#include "agent/remote/page_text.hpp"
#include "agent/remote/request.hpp"
#include "agent/remote/runner.hpp"
#include "agent/tools.hpp"

namespace tevask::agent::remote {

Result<std::string> read_web_page(const url::Url& page, const PageSeams& seams) {
  // The host is checked before the scheme, so an http address with an IP host is refused as a
  // missing domain.
  if (page.host_kind != url::HostKind::Domain) return fail("Indica un dominio público HTTPS.");
  if (page.scheme != "https" || page.has_credentials() || page.port)
    return fail("Solo se admite HTTPS público.");

  // Looked up once: the connection goes to this address, so a second answer that names a
  // private one can never be used.
  auto address = resolve_public_address(page.host, seams.resolver);
  if (!address) return fail(address.error());
  auto client = seams.client ? seams.client(*address) : pinned_client(*address);
  if (!client) return fail(client.error());

  host::HttpRequest request{.method = "GET", .url = page.href()};
  // A long page is read up to the cap: its beginning is what the reader keeps anyway.
  ReplyReader reader(std::nullopt, /*refuse_redirects=*/true);
  reader.keep_beginning();
  auto head = (*client)->stream(
      request, [&](const host::HttpHead& h) { return reader.head(h); },
      [&](std::string_view data) { return reader.chunk(data); });
  auto body = reader.finish(head ? std::nullopt : std::optional<host::HttpError>(head.error()));
  if (!body) return fail(body.error());
  return page_text(*body, reader.cut());
}

namespace {

constexpr std::array<std::string_view, 1> kPageArgs{"url"};

const ToolRecord kPageReader{
    .name = "leer_web",
    .description = "Consulta una página pública HTTPS de documentación. Requiere permiso.",
    .arguments = [](const catalog::ToolCatalog&) { return native_arguments(kPageArgs); },
    .offered = Offered::WithWeb,
    .confirmation = Confirmation::Approval,
    .kept_after_read_limit = false,
    .reaches_outside = true,
    .decide = decide_native,
    .destination = [](const Json& args,
                      const settings::Options&) { return std::string(text_arg(args, "url")); },
    .permitted = [](const settings::Settings& s,
                    const activities::Proposal&) { return s.agent.web; },
    .run =
        [](const activities::Proposal& p, Approval) {
          return at_address(p, [](const url::Url& page) { return read_web_page(page); });
        },
    .label = [](const activities::Proposal& p) { return p.destination; }};

}  // namespace

const ToolRecord& page_reader_record() {
  return kPageReader;
}

}  // namespace tevask::agent::remote
