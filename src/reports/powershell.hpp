// The system reports that only PowerShell can give: a fixed snippet per kind in a fixed frame,
// the query input reaching it only as $arg through TEVASK_QUERY_INPUT, never in the script's
// text. They run when the session's default shell is a PowerShell found on PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::reports {

inline constexpr std::string_view kPowerShellPrologue =
    "$ErrorActionPreference='Stop'; [Console]::OutputEncoding=[Text.UTF8Encoding]::new($false); "
    "$arg=$env:TEVASK_QUERY_INPUT; $rows=@(& { ";
inline constexpr std::string_view kPowerShellEpilogue =
    " }); ConvertTo-Json -InputObject $rows -Compress -Depth 5";

[[nodiscard]] bool is_powershell_kind(std::string_view kind);
// The snippet of one of the ten kinds.
[[nodiscard]] std::optional<std::string_view> powershell_snippet(std::string_view kind);

// The whole script of a snippet: prologue, snippet, epilogue.
[[nodiscard]] std::string powershell_script(std::string_view snippet);

// Runs the kind with the default shell when it is a PowerShell; "Esta consulta necesita
// PowerShell." without one, and nothing is started.
[[nodiscard]] Result<Json> run_powershell_kind(const std::string& folder, std::string_view kind,
                                               const std::string& input);

// Runs `snippet` with `program` through the view program runner and reads its one JSON value.
[[nodiscard]] Result<Json> run_powershell_report(const std::string& program,
                                                 const std::string& folder,
                                                 std::string_view snippet,
                                                 const std::string& input);

// PowerShell's output as one JSON value, byte-order marks at its start dropped.
[[nodiscard]] Result<Json> read_powershell_output(std::string_view output);

}  // namespace tevask::reports
