// The parameters of PowerShell commands, asked from PowerShell itself once per command for the
// life of the process, each explained in Spanish.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "complete/item.hpp"

namespace tevask::complete {

inline constexpr std::chrono::seconds kParameterLimit{10};

// The parameter items of `command` (any case), or none while the query runs. The first request
// for a command starts its query; no command is asked twice.
[[nodiscard]] std::optional<std::vector<CompletionItem>> powershell_parameters(
    std::string_view command);

// Runs the query for `command` as typed and stores its items under `key`.
void query_powershell_parameters(const std::string& command, const std::string& key,
                                 std::chrono::milliseconds limit = kParameterLimit);

// One line of the query's output ("TEVASK", tab, name, tab, type, tab, description) as an item.
[[nodiscard]] std::optional<CompletionItem> parse_parameter_line(std::string_view line);

// How many parameters the Spanish gloss table explains.
[[nodiscard]] std::size_t parameter_gloss_count();

}  // namespace tevask::complete
