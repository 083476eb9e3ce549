/*
 * Supplies the start-up scripts that make bash, zsh and PowerShell print OSC 633 and OSC 133
 * markers, and the helpers that place files and build PowerShell's arguments. In bash and zsh a
 * round runs: folder and prompt start, prompt end, command line with output start, then the exit
 * code before the next prompt. Each marker carries the token from TEVASK_MARK; the scripts keep it
 * in a shell variable and remove the environment entry, so programs started later do not inherit
 * it. Bash and zsh share one text of marker functions, which must stand between the two halves of
 * each script.
 */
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

// First half of the bash script: it reads the user's .bashrc, then sets the variables that the
// marker functions and the second half use. ${ZDOTDIR+set} tells an unset ZDOTDIR from an empty
// one, so either is put back as it was. The depth test in the RETURN trap keeps a file sourced by
// .bashrc from triggering the hold too early. The -ef test compares the folders themselves, so a
// symbolic link to the start folder causes no cd. promptvars must be on because PS0 holds code to
// be expanded; without it the code would be printed as text.
constexpr std::string_view kBash =
    R"BASH(# Tevask shell integration for bash. bash has read /etc/bash.bashrc before this file, as for
# any interactive shell; the user's own start-up file follows, once.
#
# While it runs, a zsh it execs takes the integration along: zsh finds ours through ZDOTDIR,
# the user's own folder through TEVASK_USER_ZDOTDIR.
__tevask_zdot_was=${ZDOTDIR+set}
__tevask_zdot=${ZDOTDIR-}
export TEVASK_USER_ZDOTDIR=${ZDOTDIR:-$HOME}
export ZDOTDIR=${BASH_SOURCE[0]%/*}

# The user's DEBUG and ERR traps are for their commands, not for this set-up: they are taken
# aside the moment the user's file returns (a RETURN trap: no line of ours runs before it) and
# put back once the set-up is done. Not in a function: a function's return would restore them.
__tevask_traps=
__tevask_held=
__tevask_depth=${#BASH_SOURCE[@]}
__tevask_return=$(builtin trap -p RETURN)
__tevask_hold='__tevask_traps=$(builtin trap -p ERR; builtin trap -p DEBUG); builtin trap - DEBUG ERR; __tevask_held=1'
if [[ -z ${__TEVASK_BASHRC_LOADED-} && -f $HOME/.bashrc ]]; then
  __TEVASK_BASHRC_LOADED=1
  builtin trap '(( ${#BASH_SOURCE[@]} == __tevask_depth )) && { builtin trap - RETURN; builtin eval "$__tevask_hold"; builtin eval "$__tevask_return"; }' RETURN
  . "$HOME/.bashrc"
  # A file that set a RETURN trap of its own replaced ours, and keeps its own.
  [[ -n $__tevask_held ]] || builtin eval "$__tevask_hold"
else
  builtin eval "$__tevask_hold"
fi
unset __tevask_depth __tevask_return __tevask_hold

if [[ -n $__tevask_zdot_was ]]; then
  ZDOTDIR=$__tevask_zdot
else
  unset ZDOTDIR
fi
unset TEVASK_USER_ZDOTDIR __tevask_zdot __tevask_zdot_was

# A start-up file that changes folder does so for the person's own shells: a terminal opened
# for a folder starts there.
if [[ -n ${TEVASK_START_DIR-} && ! $PWD -ef $TEVASK_START_DIR ]]; then
  builtin cd -- "$TEVASK_START_DIR" >/dev/null 2>&1
fi
unset TEVASK_START_DIR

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

// Second half of the bash script: history, prompt and key hooks. If HISTCMD is 57 when the prompt
// is built, only history entry 57 passes as the line about to run; with entry 56 still the newest,
// an empty text is reported. For erasedups, matches are collected newest first: 4 and 9 become "9
// 4", since deleting 4 first would move 9 down to 8. __tevask_ps1_base holds the prompt without
// our marker, so markers do not pile up from prompt to prompt. The arithmetic in PS0 sits in a
// zero-length substring, so it sets __tevask_ran and prints nothing.
constexpr std::string_view kBashRest = R"BASH(
# The history keeps every line, so that the line about to run is always its newest entry; the
# user's HISTCONTROL and HISTIGNORE are applied here instead, once the line has been read.
__tevask_histcontrol=${HISTCONTROL-}
__tevask_histignore=${HISTIGNORE-}
__tevask_prev=
__tevask_prev_known=
HISTCONTROL=
HISTIGNORE=

# Expanded with PS0, once a whole command line was read and before it runs; blank lines and
# Ctrl+C never get here. The line is the new history entry, numbered as HISTCMD was at the
# prompt; with none (the history is off), it is unknown: never the command before it.
__tevask_preexec() {
  local h line=
  h=$(HISTTIMEFORMAT= builtin history 1)
  if [[ $h =~ ^[[:space:]]*([0-9]+)[*[:space:]][[:space:]](.*)$ &&
    ${BASH_REMATCH[1]} == "$__tevask_hc" ]]; then
    line=${BASH_REMATCH[2]}
  fi
  __tevask_mark_start "$line"
}

# The newest history entry: its number in __tevask_hn, its text in __tevask_hl.
__tevask_newest() {
  local h
  h=$(HISTTIMEFORMAT= builtin history 1)
  __tevask_hn= __tevask_hl=
  if [[ $h =~ ^[[:space:]]*([0-9]+)[*[:space:]][[:space:]](.*)$ ]]; then
    __tevask_hn=${BASH_REMATCH[1]}
    __tevask_hl=${BASH_REMATCH[2]}
  fi
}

# What the user's own settings would have kept of the line just run.
__tevask_filter_history() {
  # Settings changed since the last prompt are the user's new ones.
  if [[ -n ${HISTCONTROL-} || -n ${HISTIGNORE-} ]]; then
    __tevask_histcontrol=${HISTCONTROL-}
    __tevask_histignore=${HISTIGNORE-}
    HISTCONTROL=
    HISTIGNORE=
  fi
  __tevask_newest
  [[ -n $__tevask_hn ]] || return 0
  if [[ $__tevask_hn != "$__tevask_hc" ]]; then
    # No new entry: this is the entry the last prompt left.
    __tevask_prev=$__tevask_hl
    __tevask_prev_known=1
    return 0
  fi
  local line=$__tevask_hl hc=:$__tevask_histcontrol: drop= pat
  if [[ $hc == *:ignorespace:* || $hc == *:ignoreboth:* ]] && [[ $line == [[:space:]]* ]]; then
    drop=1
  elif [[ $hc == *:ignoredups:* || $hc == *:ignoreboth:* ]] &&
    [[ -n $__tevask_prev_known && $line == "$__tevask_prev" ]]; then
    drop=1
  elif [[ -n $__tevask_histignore ]]; then
    local pats=()
    IFS=: builtin read -r -a pats <<<"$__tevask_histignore"
    for pat in "${pats[@]}"; do
      pat=${pat//&/"$__tevask_prev"}
      if [[ $line == $pat ]]; then
        drop=1
        break
      fi
    done
  fi
  if [[ -n $drop ]]; then
    builtin history -d "$__tevask_hn" 2>/dev/null
    return 0
  fi
  if [[ $hc == *:erasedups:* ]]; then
    local n h
    while IFS= read -r h; do
      [[ $h =~ ^[[:space:]]*([0-9]+)[*[:space:]][[:space:]](.*)$ ]] || continue
      [[ ${BASH_REMATCH[1]} != "$__tevask_hn" && ${BASH_REMATCH[2]} == "$line" ]] &&
        n="${BASH_REMATCH[1]} $n"
    done < <(HISTTIMEFORMAT= builtin history)
    for h in $n; do builtin history -d "$h" 2>/dev/null; done
  fi
  __tevask_prev=$line
  __tevask_prev_known=1
}

# The prompt commands run with the user's ERR and DEBUG traps set aside and put back at their
# end: a failed command would otherwise reach the ERR trap again through the status handed on.
# A function's return restores the traps it changed, so the first and the last prompt commands
# change them themselves.
__tevask_user_traps=
__tevask_first_pc='__tevask_code=$? __tevask_user_traps=$(builtin trap -p ERR; builtin trap -p DEBUG)
builtin trap - ERR DEBUG
__tevask_prompt "$__tevask_code"'
__tevask_last_pc='__tevask_prompt_last
builtin eval "$__tevask_user_traps"'

# First in PROMPT_COMMAND, so it sees the command's status; it hands that status on to the
# user's own prompt commands.
__tevask_prompt() {
  local code=$1
  if [[ -n $__tevask_ran ]]; then
    __tevask_mark_finish "$code"
    __tevask_ran=
    __tevask_filter_history
  elif [[ -z $__tevask_prev_known ]]; then
    # The history file is read after the start-up files: its last line is known from here on.
    __tevask_newest
    __tevask_prev=$__tevask_hl
    __tevask_prev_known=1
  fi
  return "$code"
}

# Last in PROMPT_COMMAND: whatever the user's prompt commands made of PS1 (a theme writes it
# anew at every prompt), the prompt ends with its marker.
__tevask_ps1=
__tevask_ps1_base=
__tevask_prompt_last() {
  __tevask_mark_prompt
  [[ $PS1 == "$__tevask_ps1" ]] || __tevask_ps1_base=$PS1
  __tevask_ps1=$__tevask_ps1_base'\[\e]133;B'"$__tevask_m"'\a\]'
  PS1=$__tevask_ps1
  __tevask_hc=$HISTCMD
  __tevask_keep_last_word
  unset __tevask_traps
}

# A prompt command added after ours would have the last word on PS1: ours moves behind it again,
# from the next prompt on.
__tevask_keep_last_word() {
  if [[ ${PROMPT_COMMAND@a} == *a* ]]; then
    local n=${#PROMPT_COMMAND[@]}
    [[ ${PROMPT_COMMAND[n - 1]} == "$__tevask_last_pc" ]] && return 0
    local kept=() e
    for e in "${PROMPT_COMMAND[@]}"; do
      [[ $e == "$__tevask_last_pc" ]] || kept+=("$e")
    done
    PROMPT_COMMAND=("${kept[@]}" "$__tevask_last_pc")
  else
    local pc=${PROMPT_COMMAND-}
    [[ $pc == *"$__tevask_last_pc" ]] && return 0
    pc=${pc//$'\n'"$__tevask_last_pc"/}
    PROMPT_COMMAND=$pc$'\n'$__tevask_last_pc
  fi
}

if [[ -v PROMPT_COMMAND && ${PROMPT_COMMAND@a} == *a* ]]; then
  PROMPT_COMMAND=("$__tevask_first_pc" "${PROMPT_COMMAND[@]}" "$__tevask_last_pc")
else
  # Lines, not ";": the user's text may end with one, with "&" or with a line feed.
  __tevask_pc=${PROMPT_COMMAND-}
  PROMPT_COMMAND=$__tevask_first_pc$'\n'${__tevask_pc#;}$'\n'$__tevask_last_pc
  unset __tevask_pc
fi
# The arithmetic runs in the shell itself while PS0 is expanded; the substitution forks.
PS0='${__tevask_z:$((__tevask_ran=1)):0}$(__tevask_preexec)'"${PS0-}"
PS1='\[\e[90m\]❯\[\e[0m\] '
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

unset __tevask_held
# Last: the user's DEBUG trap is back from here on.
builtin eval "$__tevask_traps"
)BASH";

// zsh looks up each start-up file through the value ZDOTDIR has at that moment, so ZDOTDIR must
// point to our folder again when this file ends, or our .zshrc would be passed over. If the user's
// .zshenv sets ZDOTDIR to ~/.config/zsh, that path moves to TEVASK_USER_ZDOTDIR, where the later
// files look for the user's own; with the variable unset or empty they look in HOME.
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

// Login shells read this between .zshenv and .zshrc, while ZDOTDIR still names our folder, so the
// user's file has to be sourced from here.
constexpr std::string_view kZprofile =
    R"ZSH([[ -f "${TEVASK_USER_ZDOTDIR:-$HOME}/.zprofile" ]] && source "${TEVASK_USER_ZDOTDIR:-$HOME}/.zprofile"
)ZSH";

constexpr std::string_view kZlogin =
    R"ZSH([[ -f "${TEVASK_USER_ZDOTDIR:-$HOME}/.zlogin" ]] && source "${TEVASK_USER_ZDOTDIR:-$HOME}/.zlogin"
)ZSH";

// Opens the function __tevask_setup, which kZshrcRest closes and calls; kShared goes in between,
// so none of the three pieces is a whole script for zsh alone. ZDOTDIR is put back first, so that
// the user's .zshrc and later child shells see the user's folder. Variables need typeset -g
// because a plain typeset inside a function is local, and the hooks read them long after the
// set-up has returned. localtraps is switched on only around the trap change, and then goes back
// to the user's own setting. cd -q keeps the user's chpwd hooks from running.
constexpr std::string_view kZshrc = R"ZSH(# Tevask shell integration for zsh.
ZDOTDIR=${TEVASK_USER_ZDOTDIR:-$HOME}
unset TEVASK_USER_ZDOTDIR

# The user's DEBUG and ZERR traps are for their commands, not for this set-up: it runs in a
# function that sets them aside until it returns (LOCAL_TRAPS restores them as they were), and
# is defined before the user's file, whose aliases would otherwise be expanded in it.
__tevask_setup() {
typeset -g __tevask_lt=${options[localtraps]} && builtin setopt localtraps && builtin trap - DEBUG ZERR
[[ $__tevask_lt == on ]] || builtin unsetopt localtraps
unset __tevask_lt

# A start-up file that changes folder does so for the person's own shells: a terminal opened
# for a folder starts there.
if [[ -n ${TEVASK_START_DIR-} && ! $PWD -ef $TEVASK_START_DIR ]]; then
  builtin cd -q -- "$TEVASK_START_DIR" 2>/dev/null
fi
unset TEVASK_START_DIR

typeset -g __tevask_m=";tevask=${TEVASK_MARK-}"
unset TEVASK_MARK
typeset -g __tevask_cd_file=${TEVASK_CD_FILE-}
unset TEVASK_CD_FILE
typeset -g __tevask_ran=
typeset -g __tevask_r=
typeset -g __tevask_ps1=
typeset -g __tevask_ps1_base=

)ZSH";

// Prompt and key hooks of zsh, and the end of __tevask_setup. Both precmd hooks read $? before
// anything else, since the next command would replace it. Filtering our names out of
// precmd_functions before adding them keeps each hook from being listed twice. In the folder
// change, read -d '' stops at a null byte and not at a line feed, so a folder name with a line
// feed stays whole. The prompt-end marker after a successful cd matters to Terminal: change_folder
// clears at_prompt, and queued lines wait until a prompt end sets it again.
constexpr std::string_view kZshrcRest = R"ZSH(
# First in precmd_functions, so it sees the command's status; it hands that status on.
# Each hook sets the user's DEBUG and ZERR traps aside for its own lines; its return restores
# them.
__tevask_precmd() {
  local code=$? && builtin setopt localoptions localtraps && builtin trap - DEBUG ZERR
  if [[ -n $__tevask_ran ]]; then
    __tevask_mark_finish "$code"
  fi
  __tevask_ran=
  return $code
}

# Last in precmd_functions: whatever a theme made of PS1 at this prompt, the prompt ends with
# its marker. A hook added after this one moves it behind again, from the next prompt on.
__tevask_precmd_last() {
  local code=$? && builtin setopt localoptions localtraps && builtin trap - DEBUG ZERR
  __tevask_mark_prompt
  [[ $PS1 == "$__tevask_ps1" ]] || __tevask_ps1_base=$PS1
  __tevask_ps1=$__tevask_ps1_base$'%{\e]133;B'"$__tevask_m"$'\a%}'
  PS1=$__tevask_ps1
  if [[ ${precmd_functions[-1]} != __tevask_precmd_last ]]; then
    precmd_functions=(${precmd_functions:#__tevask_precmd_last} __tevask_precmd_last)
  fi
  return $code
}

# zsh hands preexec the whole line as typed, whatever the history keeps of it; blank lines and
# Ctrl+C never get here.
__tevask_preexec() {
  builtin setopt localoptions localtraps && builtin trap - DEBUG ZERR
  __tevask_ran=1
  __tevask_mark_start "$1"
}

# zsh marks a partial last line before precmd runs, inside the command's output; the line feed
# after the finish marker already moves such a line out of the prompt's way.
unsetopt PROMPT_SP
PS1=$'%{\e[90m%}❯%{\e[0m%} '
RPROMPT=
precmd_functions=(__tevask_precmd ${precmd_functions:#__tevask_precmd*} __tevask_precmd_last)
# A continuation prompt takes input too: the next queued line of a command that spans lines.
PS2=${PS2-%_> }$'%{\e]133;B'"$__tevask_m"$'\a%}'
preexec_functions+=(__tevask_preexec)

# Ctrl+F12 changes folder without a command line: nothing is echoed, nothing enters the
# history.
__tevask_silent_cd() {
  builtin setopt localoptions localtraps && builtin trap - DEBUG ZERR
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
builtin unfunction __tevask_setup
}

[[ -f "$ZDOTDIR/.zshrc" ]] && source "$ZDOTDIR/.zshrc"
__tevask_setup
)ZSH";

// __tevaskEsc doubles backslashes first; done later, it would double those of the other escapes
// too. Tab and prediction are changed only from the settings tested for, and Ctrl+F12 only when it
// is unbound, with SilentCd sent only after that binding. The prompt function reads $? and
// LASTEXITCODE first, as its own statements would change them: success gives 0, a failure with
// code 3 gives 3, a failure with code 0 or none gives 1. Without PSReadLine commands are found
// through history numbers; -1 means none was looked at yet, so the first prompt only notes the
// number and reports nothing.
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

// A configured folder that private_folder does not accept is no error here: the search goes on to
// the runtime folder, and nullopt means that neither could be used.
std::optional<fs::path> shell_integration_dir(const std::optional<fs::path>& configured) {
  if (configured)
    if (auto dir = host::private_folder(*configured)) return dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Relative values are ignored, as they would depend on the current folder; an empty value fails
  // the same test, because its first character is the terminator.
  if (runtime != nullptr && runtime[0] == '/')
    if (auto dir = host::private_folder(fs::path(runtime) / "tevask-shell-integration")) return dir;
  return std::nullopt;
}

void write_if_changed(const fs::path& path, std::string_view content) {
  // Three tests in order: the read succeeded, the file exists, its text is equal. If one fails,
  // the file is written; equal text leaves it untouched.
  if (auto existing = host::read_file(path, host::Links::Refuse);
      existing && *existing && **existing == content)
    return;
  // Every running instance writes the same folder: each replacement goes through a sibling of
  // its own, so no writer removes another's.
  (void)host::write_shared(path, content);
}

void remove_stale_integration_files(const fs::path& dir) {
  // None of the names given by zsh_files begins with "cd-", so the scripts do not match. Another
  // lasting file put in this folder must keep clear of that prefix.
  host::remove_leftovers(dir, [](std::string_view name) { return name.starts_with("cd-"); });
}

std::string bash_script() {
  // The order is fixed: kBash sets __tevask_m, kShared defines the functions that print it, and
  // kBashRest already calls one of them while it loads. The scripts are passed as arguments
  // because fmt copies those as they are; in the format string their braces would be read as
  // fields.
  return fmt::format("{}{}{}", kBash, kShared, kBashRest);
}

// Pairs of file name and content. The names are the ones zsh looks for in ZDOTDIR, so they cannot
// be chosen freely. The bash script points ZDOTDIR at its own folder, so a zsh started from
// .bashrc finds these files only if they lie beside that script.
std::vector<std::pair<std::string, std::string>> zsh_files() {
  return {{".zshenv", std::string(kZshenv)},
          {".zprofile", std::string(kZprofile)},
          {".zlogin", std::string(kZlogin)},
          {".zshrc", fmt::format("{}{}{}", kZshrc, kShared, kZshrcRest)}};
}

std::string powershell_script() {
  return std::string(kPowerShell);
}

// Gives the form that -EncodedCommand takes: UTF-16 with the low byte first, then Base64. "A"
// becomes the bytes 41 00 and then "QQA=".
std::string encode_powershell_command(std::string_view script) {
  std::string utf16;
  // Enough for valid UTF-8: one byte becomes at most one two-byte unit, and a four-byte character
  // becomes two units.
  utf16.reserve(script.size() * 2);
  auto unit = [&](std::uint16_t u) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  };
  std::size_t pos = 0;
  while (pos < script.size()) {
    char32_t c = utf8::next(script, pos);
    if (c >= 0x10000) {
      // Characters above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
      // give D83D and whose lower ten bits give DE00.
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
  // Rounds up to whole groups of three: 4 bytes make two groups, so 8 characters.
  out.reserve((utf16.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < utf16.size(); i += 3) {
    // The cast to an unsigned byte comes first: where char is signed, a byte from 0x80 up would
    // otherwise spread ones over the higher bits.
    std::uint32_t chunk = static_cast<std::uint8_t>(utf16[i]) << 16;
    std::size_t left = utf16.size() - i;
    // The last group may be short: with 4 bytes the second round has left == 1, reads no further
    // byte and ends in "==".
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
  // -NoExit keeps the shell open once the script has run. Encoding spares the script's quotes,
  // line feeds and non-ASCII prompt sign from command-line quoting; the encoded text must directly
  // follow its switch.
  return {"-NoLogo", "-NoExit", "-EncodedCommand", encode_powershell_command(kPowerShell)};
}

}  // namespace tevask::term
