#include "term/integration.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "host/files.hpp"
#include "host/private_dir.hpp"
#include "term/text.hpp"

namespace tevask::term {
namespace fs = std::filesystem;
namespace {

// What bash and zsh share: the escaping of marker texts, which the marker reader undoes, and
// every marker they print but the prompt end, which sits inside their prompts.
constexpr std::string_view kShared =
    R"SH(# What would end or split a marker is written as an escape. Builtins are named as such
# everywhere: the user's aliases are expanded in these definitions.
__tevask_esc() {
  local s=${1//\\/\\\\}
  s=${s//;/\\x3b}
  s=${s//$'\n'/\\x0a}
  s=${s//$'\r'/\\x0d}
  s=${s//$'\e'/\\x1b}
  s=${s//$'\a'/\\x07}
  __tevask_r=$s
}

# The command line (empty when unknown), then the start of its output.
__tevask_mark_start() {
  __tevask_esc "$1"
  builtin printf '\e]633;E;%s%s\a\e]133;C%s\a' "$__tevask_r" "$__tevask_m" "$__tevask_m"
}
# The command's exit code; the line feed moves a partial last line out of the prompt's way.
__tevask_mark_finish() {
  builtin printf '\e]133;D;%s%s\a\n' "$1" "$__tevask_m"
}
__tevask_mark_cwd() {
  __tevask_esc "$PWD"
  builtin printf '\e]633;P;Cwd=%s%s\a' "$__tevask_r" "$__tevask_m"
}
__tevask_mark_prompt() {
  __tevask_mark_cwd
  builtin printf '\e]133;A%s\a' "$__tevask_m"
}
__tevask_mark_silent_cd() {
  builtin printf '\e]633;P;SilentCd=1%s\a' "$__tevask_m"
}
)SH";

constexpr std::string_view kBash =
    R"BASH(# Tevask shell integration for bash. bash has read /etc/bash.bashrc before this file, as for
# any interactive shell; the user's own start-up file follows, once.
if [[ -z ${__TEVASK_BASHRC_LOADED-} && -f $HOME/.bashrc ]]; then
  __TEVASK_BASHRC_LOADED=1
  . "$HOME/.bashrc"
fi

__tevask_m=";tevask=${TEVASK_MARK-}"
unset TEVASK_MARK
__tevask_cd_file=${TEVASK_CD_FILE-}
unset TEVASK_CD_FILE
__tevask_ran=
__tevask_z=
__tevask_hc=
__tevask_r=
shopt -s promptvars

)BASH";

constexpr std::string_view kBashRest = R"BASH(
# Expanded with PS0, once a whole command line was read and before it runs; blank lines and
# Ctrl+C never get here. The line is the new history entry. When the history kept nothing new,
# the line repeated the last entry if repetition is all that makes the history drop lines;
# with a leading space or a HISTIGNORE pattern also dropping them, it is unknown: never the
# command before it.
__tevask_preexec() {
  local h line=
  h=$(HISTTIMEFORMAT= builtin history 1)
  if [[ $h =~ ^[[:space:]]*([0-9]+)[*[:space:]][[:space:]](.*)$ ]]; then
    line=${BASH_REMATCH[2]}
    if [[ ${BASH_REMATCH[1]} != "$__tevask_hc" ]]; then
      [[ -o history && -z ${HISTIGNORE-} && :${HISTCONTROL-}: =~ :(ignoredups|erasedups): &&
        ! :${HISTCONTROL-}: =~ :(ignorespace|ignoreboth): ]] || line=
    fi
  fi
  __tevask_mark_start "$line"
}

# First in PROMPT_COMMAND, so it sees the command's status; it hands that status on to the
# user's own prompt commands.
__tevask_prompt() {
  local code=$?
  if [[ -n $__tevask_ran ]]; then
    __tevask_mark_finish "$code"
    __tevask_ran=
  fi
  __tevask_mark_prompt
  __tevask_hc=$HISTCMD
  return "$code"
}

if [[ -v PROMPT_COMMAND && ${PROMPT_COMMAND@a} == *a* ]]; then
  PROMPT_COMMAND=(__tevask_prompt "${PROMPT_COMMAND[@]}")
else
  __tevask_pc=${PROMPT_COMMAND-}
  __tevask_pc=${__tevask_pc#;}
  PROMPT_COMMAND=__tevask_prompt${__tevask_pc:+;$__tevask_pc}
  unset __tevask_pc
fi
# The arithmetic runs in the shell itself while PS0 is expanded; the substitution forks.
PS0='${__tevask_z:$((__tevask_ran=1)):0}$(__tevask_preexec)'"${PS0-}"
PS1='\[\e[90m\]❯\[\e[0m\] \[\e]133;B'"$__tevask_m"'\a\]'
# A continuation prompt takes input too: the next queued line of a command that spans lines.
PS2=${PS2-> }'\[\e]133;B'"$__tevask_m"'\a\]'

# Ctrl+F12 changes folder without a command line: nothing is echoed, nothing enters the
# history. bash redraws the prompt after the handler, and with it the prompt-end marker.
__tevask_silent_cd() {
  [[ -n $__tevask_cd_file && -f $__tevask_cd_file ]] || return 0
  local dir=
  IFS= builtin read -r -d '' dir <"$__tevask_cd_file"
  command rm -f -- "$__tevask_cd_file"
  builtin cd -- "$dir" || return 0
  __tevask_mark_cwd
}
if [[ -n $__tevask_cd_file ]] &&
  bind -m emacs -x '"\e[24;5~": __tevask_silent_cd' 2>/dev/null &&
  bind -m vi-insert -x '"\e[24;5~": __tevask_silent_cd' 2>/dev/null &&
  bind -m vi-command -x '"\e[24;5~": __tevask_silent_cd' 2>/dev/null; then
  __tevask_mark_silent_cd
fi
)BASH";

constexpr std::string_view kZshenv =
    R"ZSH(# Tevask shell integration: zsh finds this folder through ZDOTDIR; the user's own files are
# read from their usual place.
__tevask_dir=$ZDOTDIR
[[ -f "${TEVASK_USER_ZDOTDIR:-$HOME}/.zshenv" ]] && source "${TEVASK_USER_ZDOTDIR:-$HOME}/.zshenv"
# A .zshenv that moves ZDOTDIR names the user's folder; the start-up goes on here.
if [[ $ZDOTDIR != "$__tevask_dir" ]]; then
  export TEVASK_USER_ZDOTDIR=$ZDOTDIR
  ZDOTDIR=$__tevask_dir
fi
unset __tevask_dir
)ZSH";

constexpr std::string_view kZprofile =
    R"ZSH([[ -f "${TEVASK_USER_ZDOTDIR:-$HOME}/.zprofile" ]] && source "${TEVASK_USER_ZDOTDIR:-$HOME}/.zprofile"
)ZSH";

constexpr std::string_view kZlogin =
    R"ZSH([[ -f "${TEVASK_USER_ZDOTDIR:-$HOME}/.zlogin" ]] && source "${TEVASK_USER_ZDOTDIR:-$HOME}/.zlogin"
)ZSH";

constexpr std::string_view kZshrc = R"ZSH(# Tevask shell integration for zsh.
ZDOTDIR=${TEVASK_USER_ZDOTDIR:-$HOME}
unset TEVASK_USER_ZDOTDIR
[[ -f "$ZDOTDIR/.zshrc" ]] && source "$ZDOTDIR/.zshrc"

typeset -g __tevask_m=";tevask=${TEVASK_MARK-}"
unset TEVASK_MARK
typeset -g __tevask_cd_file=${TEVASK_CD_FILE-}
unset TEVASK_CD_FILE
typeset -g __tevask_ran=
typeset -g __tevask_r=

)ZSH";

constexpr std::string_view kZshrcRest = R"ZSH(
__tevask_precmd() {
  local code=$?
  if [[ -n $__tevask_ran ]]; then
    __tevask_mark_finish "$code"
  fi
  __tevask_ran=
  __tevask_mark_prompt
  PS1=$'%{\e[90m%}❯%{\e[0m%} %{\e]133;B'"$__tevask_m"$'\a%}'
  RPROMPT=
  return $code
}

# zsh hands preexec the whole line as typed; blank lines and Ctrl+C never get here.
__tevask_preexec() {
  __tevask_ran=1
  __tevask_mark_start "$1"
}

# zsh marks a partial last line before precmd runs, inside the command's output; the line feed
# after the finish marker already moves such a line out of the prompt's way.
unsetopt PROMPT_SP
precmd_functions=(__tevask_precmd "${precmd_functions[@]}")
# A continuation prompt takes input too: the next queued line of a command that spans lines.
PS2=${PS2-%_> }$'%{\e]133;B'"$__tevask_m"$'\a%}'
preexec_functions+=(__tevask_preexec)

# Ctrl+F12 changes folder without a command line: nothing is echoed, nothing enters the
# history.
__tevask_silent_cd() {
  [[ -n $__tevask_cd_file && -f $__tevask_cd_file ]] || return 0
  local dir=
  IFS= builtin read -r -d '' dir <"$__tevask_cd_file"
  command rm -f -- "$__tevask_cd_file"
  if builtin cd -- "$dir"; then
    # zle keeps the prompt as it is: its end is marked here.
    __tevask_mark_cwd
    builtin printf '\e]133;B%s\a' "$__tevask_m"
  else
    zle reset-prompt
  fi
}
if [[ -n $__tevask_cd_file && -o zle ]]; then
  zle -N __tevask_silent_cd
  bindkey -M emacs '\e[24;5~' __tevask_silent_cd
  bindkey -M viins '\e[24;5~' __tevask_silent_cd
  bindkey -M vicmd '\e[24;5~' __tevask_silent_cd
  __tevask_mark_silent_cd
fi
)ZSH";

constexpr std::string_view kPowerShell = R"PS(
try {
  [Console]::OutputEncoding = [System.Text.Encoding]::UTF8
  $OutputEncoding = [System.Text.Encoding]::UTF8
} catch {}
Import-Module PSReadLine -ErrorAction SilentlyContinue
$__tevaskReadLine = Get-Module PSReadLine
if ($__tevaskReadLine) {
  try {
    $__tevaskTab = Get-PSReadLineKeyHandler -Chord Tab -ErrorAction SilentlyContinue | Select-Object -First 1
    if ($__tevaskTab -and $__tevaskTab.Function -eq 'TabCompleteNext') {
      Set-PSReadLineKeyHandler -Chord Tab -Function MenuComplete
    }
    if ($__tevaskReadLine.Version -ge [version]'2.1.0' -and (Get-PSReadLineOption).PredictionSource -eq 'None') {
      Set-PSReadLineOption -PredictionSource History
      try { Set-PSReadLineOption -PredictionViewStyle InlineView } catch {}
    }
  } catch {}
}

$Global:__tevaskMark = ';tevask=' + $env:TEVASK_MARK
Remove-Item Env:TEVASK_MARK -ErrorAction SilentlyContinue
$Global:__tevaskCdFile = $env:TEVASK_CD_FILE
Remove-Item Env:TEVASK_CD_FILE -ErrorAction SilentlyContinue
$Global:__tevaskRan = $false
$Global:__tevaskHist = -1

# What would end or split a marker is written as an escape.
function Global:__tevaskEsc([string]$Text) {
  $Text.Replace('\', '\\').Replace("`r", '\x0d').Replace("`n", '\x0a').Replace(';', '\x3b').Replace([string][char]27, '\x1b').Replace([string][char]7, '\x07')
}

if ($Global:__tevaskCdFile -and $__tevaskReadLine) {
  try {
    $__tevaskBound = Get-PSReadLineKeyHandler -Chord 'Ctrl+F12' -ErrorAction Stop | Where-Object { $_.Function -and $_.Function -ne 'Unbound' }
    if (-not $__tevaskBound) {
      Set-PSReadLineKeyHandler -Chord 'Ctrl+F12' -ScriptBlock {
        $file = $Global:__tevaskCdFile
        if (-not (Test-Path -LiteralPath $file)) { return }
        try {
          $target = [System.IO.File]::ReadAllText($file)
          Remove-Item -LiteralPath $file -Force
          Microsoft.PowerShell.Management\Set-Location -LiteralPath $target -ErrorAction Stop
          $e = [char]27; $b = [char]7; $m = $Global:__tevaskMark
          $where = __tevaskEsc $executionContext.SessionState.Path.CurrentLocation.ProviderPath
          [Console]::Write("$e]633;P;Cwd=$where$m$b$e]133;B$m$b")
        } catch {
          [Console]::WriteLine()
          [Console]::WriteLine($_.Exception.Message)
          [Microsoft.PowerShell.PSConsoleReadLine]::InvokePrompt()
        }
      }
      [Console]::Write("$([char]27)]633;P;SilentCd=1$Global:__tevaskMark$([char]7)")
    }
  } catch {}
}

function Global:prompt {
  $ok = $global:?
  $code = $global:LASTEXITCODE
  $e = [char]27; $b = [char]7; $m = $Global:__tevaskMark
  $out = ''
  if (-not (Get-Module PSReadLine)) {
    $last = Get-History -Count 1
    if ($last) {
      if ($last.Id -ne $Global:__tevaskHist) {
        if ($Global:__tevaskHist -ne -1) {
          $Global:__tevaskRan = $true
          $out += "$e]633;E;$(__tevaskEsc $last.CommandLine)$m$b"
        }
        $Global:__tevaskHist = $last.Id
      }
    } else {
      $Global:__tevaskHist = 0
    }
  }
  if ($Global:__tevaskRan) {
    $status = if ($ok) { 0 } elseif ($code -is [int] -and $code -ne 0) { $code } else { 1 }
    $out += "$e]133;D;$status$m$b`n"
    $Global:__tevaskRan = $false
  }
  $where = __tevaskEsc $executionContext.SessionState.Path.CurrentLocation.ProviderPath
  $out += "$e]633;P;Cwd=$where$m$b$e]133;A$m$b"
  $global:LASTEXITCODE = $code
  "$out$e[90m❯$e[0m $e]133;B$m$b"
}

if (Get-Module PSReadLine) {
  $Global:__tevaskRead = ${function:PSConsoleHostReadLine}
  function Global:PSConsoleHostReadLine {
    $line = & $Global:__tevaskRead
    if (-not [string]::IsNullOrWhiteSpace($line)) {
      $Global:__tevaskRan = $true
      $e = [char]27; $b = [char]7; $m = $Global:__tevaskMark
      [Console]::Write("$e]633;E;$(__tevaskEsc $line)$m$b$e]133;C$m$b")
    }
    $line
  }
}
)PS";

}  // namespace

std::optional<fs::path> shell_integration_dir(const std::optional<fs::path>& configured) {
  if (configured)
    if (auto dir = host::private_folder(*configured)) return dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/')
    if (auto dir = host::private_folder(fs::path(runtime) / "tevask-shell-integration")) return dir;
  return std::nullopt;
}

void write_if_changed(const fs::path& path, std::string_view content) {
  if (auto existing = host::read_file(path, host::Links::Refuse);
      existing && *existing && **existing == content)
    return;
  // Every running instance writes the same folder: each replacement goes through a sibling of
  // its own, so no writer removes another's.
  (void)host::write_shared(path, content);
}

void remove_stale_integration_files(const fs::path& dir) {
  host::remove_leftovers(dir, [](std::string_view name) { return name.starts_with("cd-"); });
}

std::string bash_script() {
  return fmt::format("{}{}{}", kBash, kShared, kBashRest);
}

std::vector<std::pair<std::string, std::string>> zsh_files() {
  return {{".zshenv", std::string(kZshenv)},
          {".zprofile", std::string(kZprofile)},
          {".zlogin", std::string(kZlogin)},
          {".zshrc", fmt::format("{}{}{}", kZshrc, kShared, kZshrcRest)}};
}

std::string powershell_script() {
  return std::string(kPowerShell);
}

std::string encode_powershell_command(std::string_view script) {
  std::string utf16;
  utf16.reserve(script.size() * 2);
  auto unit = [&](std::uint16_t u) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  };
  std::size_t pos = 0;
  while (pos < script.size()) {
    char32_t c = utf8::next(script, pos);
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(c));
    }
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((utf16.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < utf16.size(); i += 3) {
    std::uint32_t chunk = static_cast<std::uint8_t>(utf16[i]) << 16;
    std::size_t left = utf16.size() - i;
    if (left > 1) chunk |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(utf16[i + 1])) << 8;
    if (left > 2) chunk |= static_cast<std::uint8_t>(utf16[i + 2]);
    out.push_back(kAlphabet[(chunk >> 18) & 63]);
    out.push_back(kAlphabet[(chunk >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[chunk & 63] : '=');
  }
  return out;
}

std::vector<std::string> powershell_args() {
  return {"-NoLogo", "-NoExit", "-EncodedCommand", encode_powershell_command(kPowerShell)};
}

}  // namespace tevask::term
