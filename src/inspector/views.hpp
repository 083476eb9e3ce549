// The inspector's views of what git and docker know about a folder. Every program runs through
// the tools panel's runner, in the folder, with an empty query input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "inspector/inspection.hpp"

namespace tevask::inspector {

// One of the seven git and docker kinds.
[[nodiscard]] Result<void> run_view(const std::string& folder, InspectionKind kind,
                                    InspectionResult& result);

// The rows of one docker listing: a stream of JSON values, arrays giving their elements.
[[nodiscard]] Result<void> parse_docker_rows(std::string_view output, InspectionKind kind,
                                             InspectionResult& result);

// The first row, in result order, whose id begins with `prefix`.
[[nodiscard]] InspectionRow* find_row_by_id_prefix(std::vector<InspectionRow>& rows,
                                                   std::string_view prefix);

// compose.yaml, compose.yml, docker-compose.yaml or docker-compose.yml, in the folder or the
// nearest folder above it.
[[nodiscard]] std::optional<std::string> find_compose_file(const std::string& folder);

// A remote's address as shown: host and path of a URL, else what follows the last "@" up to a
// "?" or "#": never a user name, a password or a token.
[[nodiscard]] std::string remote_display_url(std::string_view url);

}  // namespace tevask::inspector
