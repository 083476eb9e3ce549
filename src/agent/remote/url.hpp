// The one rule for the addresses the agent's remote tools may reach: HTTPS anywhere, plain HTTP
// only to this machine, never with credentials, a query or a fragment in the address itself.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {

// The address as the user typed it. Gives the parsed address (`href()` is its normal form), or
// "Dirección inválida." when it is not an absolute URL, or "Usa HTTPS o HTTP local sin claves ni
// parámetros." for any other refusal. Requests go to `href()`, never to the text as typed, so the
// client contacts exactly the address that was checked.
[[nodiscard]] Result<url::Url> validate_remote_url(std::string_view url);

}  // namespace tevask::agent::remote
