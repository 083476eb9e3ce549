#include "agent/remote/url.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::string_view kInvalid = "Dirección inválida.";
constexpr std::string_view kRefused = "Usa HTTPS o HTTP local sin claves ni parámetros.";

}  // namespace

Result<url::Url> validate_remote_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return fail(std::string(kInvalid));
  // Compared on the parser's normal form, so "HTTP://LOCALHOST" and "http://127.1" are local
  // while "http://127.0.0.1.example" is not.
  const auto& host = parsed->host;
  bool has_host = parsed->host_kind != url::HostKind::None;
  bool local = has_host && (host == "localhost" || host == "127.0.0.1" || host == "[::1]");
  bool allowed = parsed->scheme == "https" || (parsed->scheme == "http" && local);
  // An empty "?" or "#" still counts: the address must not carry them at all.
  bool extras = parsed->has_credentials() || parsed->query || parsed->fragment;
  if (!allowed || extras) return fail(std::string(kRefused));
  return std::move(*parsed);
}

}  // namespace tevask::agent::remote
