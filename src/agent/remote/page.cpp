#include "agent/remote/page.hpp"

#include "agent/remote/page_text.hpp"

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
  auto body = read_remote_reply(**client, request, std::nullopt, /*refuse_redirects=*/true);
  if (!body) return fail(body.error());
  return page_text(*body);
}

}  // namespace tevask::agent::remote
