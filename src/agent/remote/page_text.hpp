// What the page reader keeps of a page: the words of its body, without scripts, styles,
// noscript blocks, drawings and navigation.
#pragma once

#include <string>
#include <string_view>

namespace tevask::agent::remote {

// The body's text with every run of Unicode white space made one space and none at either
// end; cut to 12,000 characters and "…". Empty for a page without body text.
[[nodiscard]] std::string page_text(std::string_view html);

}  // namespace tevask::agent::remote
