// How a system error reads wherever its own words reach the user: the operating system's message
// and its number, so a report can be looked up whatever language the message is in.
#pragma once

#include <string>

namespace tevask::host {

// "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error(int code);

}  // namespace tevask::host
