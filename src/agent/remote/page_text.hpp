// What the page reader keeps of a page: the words of its body as it lays them out, without
// scripts, styles, noscript blocks, drawings and navigation (a <nav>, a navigation role, what
// is hidden from assistive technology, the page's own header and footer).
#pragma once

#include <string>
#include <string_view>

namespace tevask::agent::remote {

// The body's text, blocks, line breaks and table cells apart, with every run of Unicode white
// space made one space and none at either end; cut to 12,000 characters and "…". `cut`: only
// the page's beginning arrived, which the text then says. Empty for a page without body text.
[[nodiscard]] std::string page_text(std::string_view html, bool cut = false);

}  // namespace tevask::agent::remote
