/*
 * Builds and runs PowerShell queries and reads their answer as JSON. A kind selects a snippet from
 * the table, powershell_script puts it between the prologue and epilogue, run_powershell_report
 * passes the script to the program runner, and read_powershell_output parses what was printed. The
 * frame collects whatever the snippet emits into one array, so a snippet only has to output its
 * rows. Callers of run_powershell_kind must have established that the kind exists, which is what
 * is_powershell_kind is for.
 */
#include "reports/powershell.hpp"

#include <array>
#include <utility>

#include "platform/shells.hpp"
#include "tools/view_program.hpp"

namespace tevask::reports {
namespace {

// Each snippet emits hashtables whose keys become JSON keys; one row still arrives as an array of
// one. The prologue makes errors terminating, so a failing query stops before ConvertTo-Json
// instead of giving a partial list, except where a snippet asks for SilentlyContinue. "dns"
// expects its input as type|name, such as MX|host; a name without such records gives no rows,
// while a missing domain throws. In "temp", omitted is everything in the folder that is not
// listed: with 40 entries and 12 old enough files it is 28.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSnippets{{
    {"ping",
     R"PS($ping=[Net.NetworkInformation.Ping]::new(); try { foreach ($i in 1..4) { $r=$ping.Send($arg,1200); @{ok=$r.Status -eq 'Success'; ip=[string]$r.Address; ms=$r.RoundtripTime} } } finally { $ping.Dispose() })PS"},
    {"dns",
     R"PS($type,$hostName=$arg.Split('|'); try { Resolve-DnsName -Name $hostName -Type $type -DnsOnly | Where-Object { $_.Type -eq $type } | ForEach-Object { $parts=@(@($_.IPAddress) + @($_.NameHost) + @($_.NameExchange) + @($_.Strings) | Where-Object { $_ }); @{name="$($_.Name) · $type"; value=($parts -join ' ')} } } catch { $id=[string]$_.FullyQualifiedErrorId; if ($id -like '*NAME_ERROR*') { throw 'Dominio inexistente' } elseif ($id -like '*NO_RECORDS*') { } else { throw "Fallo de red o del servidor DNS · $($_.Exception.Message)" } })PS"},
    {"interfaces",
     R"PS(Get-NetIPConfiguration | ForEach-Object { @{name=$_.InterfaceAlias; ip=(@(@($_.IPv4Address.IPAddress) + @($_.IPv6Address.IPAddress) | Where-Object { $_ }) -join ', '); gateway=(@($_.IPv4DefaultGateway.NextHop | Where-Object { $_ }) -join ', '); active=$_.NetAdapter.Status -eq 'Up'} })PS"},
    {"connections",
     R"PS($names=@{}; Get-Process | ForEach-Object { $names[[int]$_.Id]=$_.ProcessName }; Get-NetTCPConnection -State Established -ErrorAction SilentlyContinue | ForEach-Object { @{name="$($names[[int]$_.OwningProcess]) · PID $($_.OwningProcess)"; value="$($_.LocalAddress):$($_.LocalPort) → $($_.RemoteAddress):$($_.RemotePort)"} })PS"},
    {"services",
     R"PS(Get-Service -ErrorAction SilentlyContinue | Sort-Object DisplayName | ForEach-Object { @{name=$_.DisplayName; id=$_.Name; state=$_.Status.ToString(); needs=(@($_.ServicesDependedOn | ForEach-Object { $_.Name }) -join ', '); dependents=(@($_.DependentServices | ForEach-Object { $_.Name }) -join ', ')} })PS"},
    {"schedule",
     R"PS(Get-ScheduledTask | Where-Object { $_.TaskName -like 'Tevask-*' -and $_.TaskPath -eq '\' } | ForEach-Object { $next=(Get-ScheduledTaskInfo -TaskName $_.TaskName -TaskPath $_.TaskPath).NextRunTime; @{name=$_.TaskName; user="$($_.Principal.UserId)"; program=(@($_.Actions | ForEach-Object { $_.Execute }) -join ', '); folder=(@($_.Actions | ForEach-Object { $_.WorkingDirectory }) -join ', '); next="$next"; state=$_.State.ToString()} })PS"},
    {"hardware",
     R"PS(Get-CimInstance Win32_Processor | ForEach-Object { @{name='CPU'; value="$($_.Name) · $($_.NumberOfCores) núcleos"} }; Get-CimInstance Win32_PhysicalMemory | ForEach-Object { @{name='RAM'; value="$([math]::Round($_.Capacity/1GB,1)) GB · $($_.Speed) MHz"} }; Get-CimInstance Win32_VideoController | ForEach-Object { @{name='GPU'; value=$_.Name} }; Get-Volume | Where-Object { $_.DriveLetter } | ForEach-Object { @{name="Disco $($_.DriveLetter)"; value="$([math]::Round($_.SizeRemaining/1GB,1)) GB libres de $([math]::Round($_.Size/1GB,1)) GB"} })PS"},
    {"usage",
     R"PS($os=Get-CimInstance Win32_OperatingSystem -Property TotalVisibleMemorySize,FreePhysicalMemory; $cpu=Get-CimInstance Win32_PerfFormattedData_PerfOS_Processor | Where-Object { $_.Name -eq '_Total' }; @{cpu=$cpu.PercentProcessorTime; total=1024L*$os.TotalVisibleMemorySize; used=1024L*($os.TotalVisibleMemorySize-$os.FreePhysicalMemory)})PS"},
    {"temp",
     R"PS($days=[int]$arg; if ($days -lt 1 -or $days -gt 9999) { throw 'Antigüedad no válida' }; $before=(Get-Date).AddDays(-$days); $all=@(Get-ChildItem -Force -LiteralPath ([IO.Path]::GetTempPath())); $files=@($all | Where-Object { -not $_.PSIsContainer -and -not ($_.Attributes -band 1024) -and $_.LastWriteTime -lt $before } | Select-Object -First 1000 | ForEach-Object { @{path=$_.FullName; size=[long]$_.Length; ticks=$_.LastWriteTimeUtc.Ticks.ToString()} }); @{files=$files;omitted=$all.Count-$files.Count})PS"},
    {"archive",
     R"PS($item=Get-Item -LiteralPath $arg -Force; if ($item.Attributes -band 1024) { throw 'Elige un origen sin enlaces' }; $files=0; $hidden=0; $size=0L; $links=0; $stack=[System.Collections.Stack]::new(); $stack.Push(@($item, $false)); while ($stack.Count -gt 0) { $entry,$parentHidden=$stack.Pop(); $isHidden=$parentHidden -or [bool]($entry.Attributes -band 2) -or $entry.Name.StartsWith('.'); if ($entry -ne $item -and ($entry.Attributes -band 1024)) { $links++; continue }; if ($entry.PSIsContainer) { Get-ChildItem -LiteralPath $entry.FullName -Force | ForEach-Object { $stack.Push(@($_, $isHidden)) } } else { $files++; $size+=$entry.Length; if ($isHidden) { $hidden++ } } }; @{files=$files; hidden=$hidden; size=$size; links=$links})PS"},
}};

}  // namespace

// Asks the table itself, so a snippet added there is recognised without a second list to maintain.
bool is_powershell_kind(std::string_view kind) {
  return powershell_snippet(kind).has_value();
}

// The returned view points into the constant table and stays valid for the whole run of the
// program.
std::optional<std::string_view> powershell_snippet(std::string_view kind) {
  for (const auto& [name, snippet] : kSnippets)
    if (name == kind) return snippet;
  return std::nullopt;
}

// The parts are joined with no line break, so a snippet must keep its braces balanced and must not
// end in a # comment, which would swallow the epilogue.
std::string powershell_script(std::string_view snippet) {
  std::string script(kPowerShellPrologue);
  script += snippet;
  script += kPowerShellEpilogue;
  return script;
}

Result<Json> read_powershell_output(std::string_view output) {
  // A mark left in front of the text would not be valid JSON. Several in a row are dropped, not
  // just one.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (output.starts_with(kBom)) output.remove_prefix(kBom.size());
  // When an object repeats a key, the last value wins instead of the whole answer being refused.
  auto value = json::parse(output, json::Duplicates::KeepLast);
  if (!value) return fail("La consulta no devolvió datos legibles.");
  return std::move(*value);
}

// Takes the program before the folder, the reverse of run_view_program. Both are strings, so
// swapping them would still compile.
Result<Json> run_powershell_report(const std::string& program, const std::string& folder,
                                   std::string_view snippet, const std::string& input) {
  // Without -NoProfile a user's profile could print text ahead of the JSON and make it unreadable;
  // -NonInteractive makes a prompt fail instead of waiting for an answer. The script is a single
  // argument, and the input travels apart from it.
  auto out = tools::run_view_program(
      folder, program,
      {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", powershell_script(snippet)}, input);
  if (!out) return fail(std::move(out.error()));
  return read_powershell_output(*out);
}

Result<Json> run_powershell_kind(const std::string& folder, std::string_view kind,
                                 const std::string& input) {
  auto shell = platform::default_shell();
  if (shell.kind != platform::ShellKind::PowerShell)
    return fail("Esta consulta necesita PowerShell.");
  // The lookup is dereferenced unchecked, so kind must be one that is_powershell_kind accepts;
  // run_report_query tests that before calling.
  return run_powershell_report(shell.program, folder, *powershell_snippet(kind), input);
}

}  // namespace tevask::reports
