// The access gate of the window: which navigations the page may make. Only the app's own origin
// is shown; a few kinds of links leave for the desktop's default handler; everything else stops.
#pragma once

#include <string_view>

namespace tevask::host {

// The origin the window serves the page from.
inline constexpr std::string_view kAppOrigin = "tevask://localhost";
inline constexpr std::string_view kAppScheme = "tevask";

// True for an address of the app's own origin (not one that merely starts like it).
[[nodiscard]] bool is_app_uri(std::string_view uri);

struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;     // target=_blank, window.open
  bool with_modifier = false;  // a link clicked with Ctrl or Shift
  bool user_gesture = false;   // started by the person, not by a script on its own
};

enum class Navigation { Allow, Refuse, OpenOutside };

[[nodiscard]] Navigation decide(const NavigationRequest& request);

}  // namespace tevask::host
