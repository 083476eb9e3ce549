// Reply bodies as text: the encoding named by the Content-Type charset under the WHATWG
// Encoding Standard's labels, UTF-8 otherwise; a byte-order mark wins over the label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::host {

// The charset parameter of a media type (WHATWG MIME parsing), as written; none when the text
// is not a media type or has no such parameter.
[[nodiscard]] std::optional<std::string> media_type_charset(std::string_view content_type);

// The Encoding Standard's name of a label ("latin1" is "windows-1252"); none for an unknown one.
[[nodiscard]] std::optional<std::string_view> encoding_for_label(std::string_view label);

// Valid UTF-8 whatever the bytes: what does not decode becomes U+FFFD.
[[nodiscard]] std::string decode_body(std::string_view body, std::string_view content_type);

}  // namespace tevask::host
