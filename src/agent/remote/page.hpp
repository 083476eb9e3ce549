// The page reader: the text of one public HTTPS page, fetched from the one public address its
// name resolved to, with no proxy and no redirect.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "agent/remote/request.hpp"
#include "agent/tool.hpp"
#include "base/result.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {

struct PageSeams {
  Resolver resolver{};  // the system's when empty
  // The client pinned to the chosen address; `pinned_client` when empty.
  std::function<Result<std::shared_ptr<host::HttpClient>>(const SocketAddress&)> client{};
};

// The page's body text, or "Indica un dominio público HTTPS." (no domain name), "Solo se admite
// HTTPS público." (another scheme, credentials or an explicit port), the resolver's, the
// redirect refusal's or the reply reader's error texts.
[[nodiscard]] Result<std::string> read_web_page(const url::Url& page, const PageSeams& seams = {});

// "leer_web", on the page the model names.
[[nodiscard]] const ToolRecord& page_reader_record();

}  // namespace tevask::agent::remote
