/*
 * Fills the fixed start-up record on the first call and hands every caller a reference to that
 * same object.
 */
#include "host/app_context.hpp"

#include "host/assets.hpp"

namespace tevask {

const AppContext& build_app_context() {
  // A function-local static is initialised once even with several threads calling, and the
  // returned reference stays valid until the program exits.
  static const AppContext context{
      .product_name = "Tevask",
      .version = TEVASK_VERSION,
      .identifier = "com.tevask.terminal",
      .description = "Tevask: terminal visual con IA",
      .main_window = {.label = "main",
                      .title = "Tevask",
                      .width = 1240,
                      .height = 820,
                      .min_width = 860,
                      .min_height = 580,
                      .page = "/index.html"},
      .content_security_policy =
          "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
          "font-src 'self' data:; connect-src 'none'",
  };
  return context;
}

}  // namespace tevask
