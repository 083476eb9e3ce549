// The record the shell starts from, fixed at build time: who the product is, its one window,
// the page's security policy and the embedded page.
#pragma once

#include <string_view>

namespace tevask {

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  std::string_view page;  // request path of the page shown in it
};

struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
  WindowConfig main_window;
  // The page talks to the core through script messages only, so it may connect nowhere.
  std::string_view content_security_policy;
};

// Builds the context. Start-up calls it once, on a thread of its own with an 8 MiB stack.
[[nodiscard]] const AppContext& build_app_context();

}  // namespace tevask
