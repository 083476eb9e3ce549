/*
 * Turns one provider call into parsed JSON or an AiError. The POST and GET helpers only build the
 * request; `send` makes the exchange and splits it three ways: no reply goes to
 * `connection_error`, a 2xx body is parsed, and another status goes to `classify_reply`. The kind
 * is chosen from the body as it arrived, while the detail is built apart from it, with redaction
 * before any cut. Nothing is kept between calls, and the retry for an older API version sits on
 * top of `post_json` rather than inside `send`.
 */
#include "ai/http.hpp"

#include <chrono>

#include "ai/formats.hpp"
#include "base/text.hpp"
#include "host/http_charset.hpp"
#include "secrets/redact.hpp"

namespace tevask::ai {
namespace {

// Entries must be lower case, since they are searched for in a lowered copy of the body. They
// decide only statuses 400 and 403.
constexpr std::array<std::string_view, 9> kKeyWords = {"api key",
                                                       "api_key",
                                                       "apikey",
                                                       "x-api-key",
                                                       "invalid authentication",
                                                       "incorrect api key",
                                                       "unregistered callers",
                                                       "invalid_api_key",
                                                       "authentication_error"};
// Decides 403 and 429: a 429 saying "exceeded your current quota" is an exhausted quota, while one
// with none of these phrases is a passing rate limit.
constexpr std::array<std::string_view, 16> kQuotaWords = {"insufficient_quota",
                                                          "exceeded your current quota",
                                                          "quota_exceeded",
                                                          "quota exceeded",
                                                          "credit balance",
                                                          "credit_balance",
                                                          "credits",
                                                          "billing",
                                                          "spend limit",
                                                          "spending limit",
                                                          "spend_limit",
                                                          "usage_limit",
                                                          "usage limit",
                                                          "payment",
                                                          "enforced_spend_limit",
                                                          "resource_exhausted"};
// A narrower set for status 400. All four are in the quota list too, but looser entries there,
// such as "payment" or "usage limit", do not make a 400 a quota error.
constexpr std::array<std::string_view, 4> kCreditWords = {"credit balance", "credit_balance",
                                                          "billing", "credits"};
// Counts only when "model" also occurs somewhere in the body, because "not found" or "not allowed"
// alone could be about anything.
constexpr std::array<std::string_view, 11> kModelRefusalWords = {
    "not found",     "not_found",   "does not exist", "do not have access", "does not have access",
    "not supported", "unsupported", "no access",      "is not available",   "model_not_found",
    "not allowed"};

// Plain case-sensitive substring search, so the caller lowers the text first.
template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (auto w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// Picks the kind from the status first and the wording second. Within a status the first matching
// test wins, so reordering the tests changes the result for bodies that match several.
ErrorKind classify(Provider provider, std::uint16_t status, std::string_view body) {
  // The lowered copy lives only while the kind is chosen.
  const std::string lower = text::to_lower(body);
  const bool names_key = contains_any(lower, kKeyWords);
  const bool names_quota = contains_any(lower, kQuotaWords);
  const bool names_credit = contains_any(lower, kCreditWords);
  const bool refuses_model =
      lower.find("model") != std::string::npos && contains_any(lower, kModelRefusalWords);
  const bool gemini = provider == Provider::Gemini;
  switch (status) {
    case 400:
      // The key comes first here: a 400 that mentions both "api key" and a model that was "not
      // found" is reported as a rejected key.
      if (names_key) return ErrorKind::KeyRejected;
      if (names_credit) return ErrorKind::QuotaExhausted;
      if (refuses_model) return ErrorKind::ModelNoAccess;
      return ErrorKind::ProviderError;
    case 401:
      return ErrorKind::KeyRejected;
    case 402:
      return ErrorKind::QuotaExhausted;
    case 403:
      // Quota goes before the key here, unlike in 400: "your api key reached its spend limit"
      // matches both lists and must come out as QuotaExhausted.
      if (names_quota) return ErrorKind::QuotaExhausted;
      if (refuses_model) return ErrorKind::ModelNoAccess;
      // With no telling words, a 403 from Gemini means the key, and from the other providers it
      // means the model.
      if (gemini || names_key) return ErrorKind::KeyRejected;
      return ErrorKind::ModelNoAccess;
    case 404:
      return ErrorKind::ModelNoAccess;
    case 429:
      if (names_quota) return ErrorKind::QuotaExhausted;
      // For Gemini the bare word "quota" is enough; for the others one of the listed phrases has
      // to appear.
      if (gemini && lower.find("quota") != std::string::npos) return ErrorKind::QuotaExhausted;
      return ErrorKind::RateLimited;
    // Takes in 422, the 5xx range and also 3xx, which arrive here because redirects are not
    // followed.
    default:
      return ErrorKind::ProviderError;
  }
}

// Defines the words `key_piece_at_end` looks at. A "*" belongs to the word, so a masked echo like
// "ab**yz" stays whole; spaces, quotes and non-ASCII bytes end it.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '*';
}

// Where the end of `cut` holds what a cut may leave of the key: the longest end of the last word
// that starts the key, even when the reply glued it to the text before ("…xxxxzz-local-S…"),
// or the start of a redaction mark of `whole` (the text `cut` begins) that the cut fell inside.
// Only an end of four or more characters, or the whole word, counts as the key's: a shorter one
// tells nothing of it.
std::optional<std::size_t> key_piece_at_end(std::string_view cut, std::string_view whole,
                                            std::string_view key) {
  // `cut` is a prefix of `whole`, so the same offset serves both. The strict size comparison
  // leaves a mark that survived whole alone; only one the cut has shortened is returned.
  if (auto mark = cut.rfind('['); mark != std::string_view::npos &&
                                  cut.size() - mark < secrets::kRedacted.size() &&
                                  whole.substr(mark).starts_with(secrets::kRedacted))
    return mark;
  // An empty key would have no start to look for, so past this point only real keys are compared.
  if (key.empty()) return std::nullopt;
  const std::size_t end = cut.size();
  // Walks back to where the last word begins. If `cut` ends in a space or punctuation, `word`
  // stays at `end` and the search below finds nothing.
  std::size_t word = end;
  while (word > 0 && is_token_char(cut[word - 1])) --word;
  // Compares with the beginning of the key, ignoring ASCII case, so an echo in another case is
  // found too.
  auto starts_key = [&](std::string_view piece) {
    // Also keeps `key[k]` below within bounds.
    if (piece.size() > key.size()) return false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      char a = piece[k], b = key[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  };
  // Going from the left finds the longest piece first. With the key "abcd1234", a cut ending in
  // "zzabcd" fails at "zzabcd" and "zabcd" and matches "abcd", four characters. "zzabc" gives
  // nothing, as "abc" is too short and not the whole word, but " abc" matches because there it is.
  for (std::size_t start = word; start < end; ++start)
    if ((end - start >= 4 || start == word) && starts_key(cut.substr(start, end - start)))
      return start;
  return std::nullopt;
}

// Redacts first, so a key is never split by the cut and missed; then cuts, and hides what the
// cut left of the key behind one mark. The mark takes room of its own, so when it would not fit
// the cut moves back by its length and everything is looked at again: the result never holds
// more than `limit` characters and the "…".
std::string redacted_cut(std::string_view text, std::string_view key, std::size_t limit) {
  const std::string redacted = secrets::redact_secrets(text, key);
  // A text that fits is not cut, so no piece of the key can be left at its end and the search is
  // skipped.
  if (text::char_count(redacted) <= limit) return redacted;
  const auto trimmed_key = text::trim(key);
  const std::size_t mark = text::char_count(secrets::kRedacted);
  // Runs at most twice. With a limit of 400 and a mark of 10, a first pass that hides a piece and
  // keeps 398 characters has no room for the mark; the second starts from 390, so whatever it
  // keeps fits. When the limit is not above the mark's length, the second budget is 0 and the
  // result is just "…".
  for (std::size_t budget = limit;; budget = limit > mark ? limit - mark : 0) {
    std::string cut(text::first_chars(redacted, budget));
    bool hidden = false;
    // Repeats because removing one piece can expose another right before it. Each piece starts
    // before the end of `cut`, so every round shortens it and the loop ends.
    while (auto start = key_piece_at_end(cut, redacted, trimmed_key)) {
      cut.resize(*start);
      hidden = true;
    }
    if (!hidden) return cut + "…";
    if (text::char_count(cut) + mark <= limit) return cut + std::string(secrets::kRedacted) + "…";
  }
}

// The provider's own words: the first string at the usual places of an error reply, whole;
// else the trimmed body cut.
std::string detail_of(std::string_view body, std::string_view key) {
  if (auto parsed = json::parse(body, json::Duplicates::KeepLast)) {
    // Order matters: "/error" may be an object holding the message or the text itself.
    // {"error":"bad"} fails the first place and gives "bad" at the second; a value that is not a
    // string is passed over for the next place.
    for (const char* pointer : {"/error/message", "/error", "/message", "/detail"}) {
      auto ptr = Json::json_pointer(pointer);
      if (parsed->contains(ptr) && (*parsed)[ptr].is_string())
        return secrets::redact_secrets((*parsed)[ptr].get<std::string>(), key);
    }
    // Some replies wrap the error in an array: [{"error":{"message":"x"}}] gives "x". Only the
    // first element and this one place are tried.
    if (parsed->is_array() && !parsed->empty()) {
      auto ptr = Json::json_pointer("/error/message");
      const auto& first = parsed->front();
      if (first.contains(ptr) && first[ptr].is_string())
        return secrets::redact_secrets(first[ptr].get<std::string>(), key);
    }
  }
  // The 400 limit applies to this fallback only; a message found above is returned at full length.
  return redacted_cut(text::trim(body), key, 400);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position, and the loop would never end.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The single exchange behind POST and GET. `request` is taken by value because its settings are
// changed here, and its address is still needed afterwards for the result or the error.
ProviderResult send(const AiClient& client, Provider provider, host::HttpRequest request,
                    std::string_view key, std::string_view model) {
  using Clock = std::chrono::steady_clock;
  // Never follows a redirect: the key in the headers must not reach another address.
  request.follow_redirects = false;
  request.max_body = host::kMaxBody;
  // A steady clock, so a change of the system time cannot distort the latency. The measure covers
  // the exchange and the charset decoding, but not the JSON parsing.
  const auto start = Clock::now();
  auto reply = client.http().send(request);
  // Only a failed exchange ends here; a reply with an error status is still a reply and goes on.
  if (!reply) return std::unexpected(connection_error(provider, request.url, reply.error()));
  std::string text =
      host::decode_body(reply->body, host::header_value(reply->headers, "content-type"));
  const auto latency = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  const auto status = static_cast<std::uint16_t>(reply->status);
  if (status >= 200 && status <= 299) {
    auto parsed = json::parse(text, json::Duplicates::KeepLast);
    if (parsed) return ProviderResponse{std::move(*parsed), request.url, status, latency};
    // A success status with an unreadable body is still a failure. The raw text becomes the
    // detail, since there is no JSON to look for a message in.
    return std::unexpected(AiError{
        .message = "La respuesta de " + std::string(display_name(provider)) + " no es JSON válido.",
        .detail = redacted_cut(text, key, 600),
        .url = request.url,
        .status = status,
        .kind = ErrorKind::InvalidResponse});
  }
  return std::unexpected(classify_reply(provider, request.url, key, model, status, text));
}

}  // namespace

AiError classify_reply(Provider provider, std::string_view url, std::string_view key,
                       std::string_view model, std::uint16_t status, std::string_view body_text) {
  // Classified before redaction, so replacing part of the text cannot remove a phrase the kind
  // depends on.
  const ErrorKind kind = classify(provider, status, body_text);
  return AiError{.message = provider_error_message(kind, provider, model, status),
                 .detail = detail_of(body_text, key),
                 .url = std::string(url),
                 .status = status,
                 .kind = kind};
}

ProviderResult post_json(const AiClient& client, Provider provider, std::string_view url,
                         std::string_view key, std::string_view model, const host::Headers& headers,
                         const Json& body) {
  host::HttpRequest request{.method = "POST", .url = std::string(url)};
  request.headers.emplace_back("Content-Type", "application/json");
  // The caller's headers are appended, not merged: one that also brings a Content-Type would send
  // it twice.
  request.headers.insert(request.headers.end(), headers.begin(), headers.end());
  request.body = json::dump(body);
  return send(client, provider, std::move(request), key, model);
}

ProviderResult get_json(const AiClient& client, Provider provider, std::string_view url,
                        std::string_view key, const host::Headers& headers) {
  host::HttpRequest request{.method = "GET", .url = std::string(url), .headers = headers};
  return send(client, provider, std::move(request), key, "");
}

ProviderResult post_anthropic(const AiClient& client, std::string_view url, std::string_view key,
                              std::string_view model, const Json& body) {
  auto first = post_json(client, Provider::Claude, url, key, model,
                         anthropic_headers(key, kAnthropicVersion), body);
  // Recognised by status and by the header's name in the detail, not by the error kind. The detail
  // must therefore keep the provider's wording; if it came from a cut body, the name has to lie
  // within the part kept.
  if (first || first.error().status != 400 || !first.error().detail ||
      first.error().detail->find("anthropic-version") == std::string::npos)
    return first;
  return post_json(client, Provider::Claude, url, key, model,
                   anthropic_headers(key, kAnthropicOldVersion), body);
}

// For calls that got no reply. Timeout and connect failures have fixed sentences; other kinds pass
// on the message of the HTTP layer.
AiError connection_error(Provider provider, std::string_view url, const host::HttpError& failure) {
  std::string detail;
  switch (failure.kind) {
    case host::HttpFailure::Timeout:
      detail = "Se agotó el tiempo de espera.";
      break;
    case host::HttpFailure::Connect:
      detail = "No se pudo establecer la conexión.";
      break;
    default:
      // The address has its own field in the error, so the message shows a placeholder in its
      // place.
      detail = replace_all(failure.message, url, "[url]");
      break;
  }
  // The empty status tells this error from one the provider answered; comparing it with 400 or 422
  // is simply false.
  return AiError{.message = "No se pudo conectar con " + std::string(display_name(provider)) +
                            ". Comprueba tu conexión a internet e inténtalo de nuevo.",
                 .detail = std::move(detail),
                 .url = std::string(url),
                 .status = std::nullopt,
                 .kind = ErrorKind::Connection};
}

std::string provider_error_message(ErrorKind kind, Provider provider, std::string_view model,
                                   std::optional<std::uint16_t> status) {
  const std::string name(display_name(provider));
  switch (kind) {
    case ErrorKind::KeyRejected:
      return name + " ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.";
    case ErrorKind::ModelNoAccess:
      // Reached by model lists, whose calls name no model: a 404 on a listing speaks of "este
      // recurso" instead of quoting an empty name.
      if (model.empty()) return "Tu cuenta de " + name + " no tiene acceso a este recurso.";
      return "Tu cuenta de " + name + " no tiene acceso al modelo «" + std::string(model) +
             "» o ese modelo no existe. Elige otro modelo.";
    case ErrorKind::QuotaExhausted:
      return "Se ha agotado la cuota o el saldo de tu cuenta de " + name +
             ". Revisa la facturación o el plan.";
    case ErrorKind::RateLimited:
      return name +
             " está limitando las peticiones ahora mismo. Espera unos segundos y vuelve a "
             "intentarlo.";
    case ErrorKind::Connection:
      return "No se pudo conectar con " + name + ".";
    case ErrorKind::InvalidResponse:
      return "La respuesta de " + name + " no se pudo convertir en una acción válida.";
    default: {
      // A missing status is shown as 0. Codes up to 499 read as a plain error, so 422 gives
      // "devolvió un error (422)", while 503 says the provider has problems.
      const unsigned code = status.value_or(0);
      if (code <= 499) return name + " devolvió un error (" + std::to_string(code) + ").";
      return name + " tiene problemas en este momento (error " + std::to_string(code) +
             "). Prueba de nuevo o cambia de proveedor.";
    }
  }
}

// The "…" comes on top of the limit: "abcde" with a limit of 3 becomes "abc…", four characters.
std::string truncate_chars(std::string_view text, std::size_t limit) {
  if (text::char_count(text) <= limit) return std::string(text);
  return std::string(text::first_chars(text, limit)) + "…";
}

bool is_effort_rejection(const AiError& error) {
  // Both kinds are needed. "reasoning effort is not supported with this model" on a 400 holds
  // "model" and "not supported", so `classify` calls it ModelNoAccess; a 422 is always
  // ProviderError.
  if (error.kind != ErrorKind::ModelNoAccess && error.kind != ErrorKind::ProviderError)
    return false;
  if (error.status != 400 && error.status != 422) return false;
  if (!error.detail) return false;
  const std::string lower = text::ascii_lower(*error.detail);
  for (std::string_view word : {"reasoning", "effort", "thinking", "output_config"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Builds the error without any request: the status 200 is a fixed value, not read from a reply.
AiError free_model_with_key_error(std::string_view url) {
  return AiError{
      .message = provider_error_message(ErrorKind::InvalidResponse, Provider::Gemini, "", 200),
      .detail = "Selecciona un modelo para tu clave personal.",
      .url = std::string(url),
      .status = 200,
      .kind = ErrorKind::InvalidResponse};
}

}  // namespace tevask::ai
