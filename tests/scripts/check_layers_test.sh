#!/usr/bin/env bash
# Runs check-layers over small checkouts, each holding one include that must pass or fail.
# Usage: check_layers_test.sh CHECK_LAYERS
set -uo pipefail
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
# case NAME EXPECT(pass|fail) FILE INCLUDE-LINE
case_() {
  local name=$1 expect=$2 file=$3 line=$4
  local tree="$root/$name"
  local src="$tree/src"
  mkdir -p "$src/base" "$src/app" "$src/engine/runs" "$src/engine/agent" "$src/engine/requests" \
    "$src/sessions" "$src/host" "$src/platform" "$src/actions" "$src/term"
  : >"$src/base/result.hpp"
  : >"$src/app/state.hpp"
  : >"$src/app/workspaces.hpp"
  : >"$src/engine/engine.hpp"
  : >"$src/engine/runs/typing.hpp"
  : >"$src/engine/agent/step.hpp"
  : >"$src/engine/requests/starting.hpp"
  mkdir -p "$(dirname "$src/$file")"
  printf '%s\n' "$line" >>"$src/$file"
  local out rc
  out=$("$check" "$tree" 2>&1)
  rc=$?
  if [[ $expect == pass && $rc != 0 ]] || [[ $expect == fail && $rc == 0 ]]; then
    echo "FAIL $name: expected $expect, got rc=$rc: $out"
    failures=$((failures + 1))
  fi
}

case_ clean_tree pass base/text.cpp '#include "base/result.hpp"'
case_ app_may_include_engine pass app/workspaces.cpp '#include "engine/engine.hpp"'
case_ engine_may_not_include_app fail engine/engine.cpp '#include "app/workspaces.hpp"'
case_ engine_source_may_reach_the_state pass engine/runs/typing.cpp '#include "app/state.hpp"'
case_ engine_header_may_not_reach_the_state fail engine/engine.hpp '#include "app/state.hpp"'
# Within the engine: runs, then the agent, then requests, then the engine object.
case_ the_engine_stands_on_requests pass engine/engine.cpp '#include "engine/requests/starting.hpp"'
case_ requests_stand_on_the_agent pass engine/requests/submit.cpp '#include "engine/agent/step.hpp"'
case_ the_agent_stands_on_runs pass engine/agent/step.cpp '#include "engine/runs/typing.hpp"'
case_ runs_may_not_include_the_agent fail engine/runs/typing.cpp '#include "engine/agent/step.hpp"'
case_ the_agent_may_not_include_requests fail engine/agent/step.cpp '#include "engine/requests/starting.hpp"'
case_ requests_may_not_include_the_engine fail engine/requests/submit.cpp '#include "engine/engine.hpp"'
case_ runs_may_not_include_the_engine fail engine/runs/typing.cpp '#include "engine/engine.hpp"'
case_ session_source_may_reach_the_state pass sessions/open.cpp '#include "app/state.hpp"'
case_ base_may_not_include_engine fail base/text.cpp '#include "engine/engine.hpp"'
case_ host_may_include_posix pass host/dir.cpp '#include <dirent.h>'
case_ platform_may_include_posix pass platform/programs.cpp '#include <unistd.h>'
case_ a_subsystem_may_not_include_posix fail actions/large_files.cpp '#include <sys/stat.h>'
case_ the_base_may_not_include_glib fail base/text.cpp '#include <glib.h>'
case_ a_header_may_not_include_posix fail term/pty_user.hpp '#include <unistd.h>'
case_ standard_headers_pass pass actions/large_files.cpp '#include <cstring>'

((failures == 0)) && echo "check-layers: every case held"
exit $((failures > 0))
