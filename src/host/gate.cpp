/*
 * Sorts each navigation request into staying in the window, leaving for the desktop or being
 * refused, testing the exact origin first, then the user's gesture and the scheme.
 */
#include "host/gate.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace tevask::host {
namespace {

bool external_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = uri.substr(0, colon);
  static constexpr std::array<std::string_view, 4> kOutside{"http", "https", "mailto", "tel"};
  // Schemes ignore case, so "HTTPS:" must match the lowercase list.
  auto lowered = text::ascii_lower(scheme);
  return std::find(kOutside.begin(), kOutside.end(), lowered) != kOutside.end();
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Navigation decide(const NavigationRequest& request) {
  if (!request.new_window && is_app_uri(request.uri)) return Navigation::Allow;
  // Only the person's own click may hand a link to another program; a script cannot.
  if ((request.new_window || request.with_modifier) && request.user_gesture &&
      external_scheme(request.uri))
    return Navigation::OpenOutside;
  return Navigation::Refuse;
}

}  // namespace tevask::host
