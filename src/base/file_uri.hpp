// The one way a path becomes a file URI.
#pragma once

#include <string>
#include <string_view>

namespace tevask {

// "file://" and the absolute `path` with every byte but the unreserved characters and "/"
// percent-encoded, so no byte of a name can read as a URI delimiter.
[[nodiscard]] std::string file_uri(std::string_view path);

}  // namespace tevask
