// The page's half of the bridge, injected before any page script, and the reading of what the
// page posts back: {id, cmd, args} as JSON text.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace tevask::host {

// The name of the script message handler the page posts to.
inline constexpr std::string_view kBridgeHandler = "tevask";

// Defines `window.__TEVASK__` {invoke, listen, Channel} and the function batches are handed to.
[[nodiscard]] std::string_view bridge_script();

// A well-formed request.
struct PageRequest {
  Json id;
  std::string cmd;
  Json args;
};
// A request that has an id but is otherwise wrong: answered with this error.
struct PageRefusal {
  Json id;
  std::string error;
};
// Not a request at all (no id to answer): dropped, with this reason on stderr.
struct PageNoise {
  std::string reason;
};

using PageMessage = std::variant<PageRequest, PageRefusal, PageNoise>;

// A page's text may hold half of a surrogate pair (a cut emoji, a stray key code), which
// JSON.stringify writes as a lone "\uD800"-style escape that no strict reader takes: each such
// escape becomes "\uFFFD", as the page's own UTF-8 encoder would make it, so the call is
// still answered.
[[nodiscard]] std::string replace_lone_surrogates(std::string_view text);

// Messages are parsed keeping repeated keys: a repeated `id` makes noise, a repeated `cmd` or
// `args` a refusal, and repeats inside `args` reach the dispatcher, which refuses a key given
// twice; no value is silently dropped for another.
[[nodiscard]] PageMessage read_page_message(std::string_view text);

// The first of `keys` that occurs more than once among the object's own members.
[[nodiscard]] std::optional<std::string_view> repeated_key(
    const Json& object, std::initializer_list<std::string_view> keys);

inline constexpr std::string_view kRepeatedCmd = "La petición repite «cmd».";
inline constexpr std::string_view kRepeatedArgs = "La petición repite «args».";

}  // namespace tevask::host
