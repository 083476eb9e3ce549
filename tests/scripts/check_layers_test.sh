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
  mkdir -p "$src/base" "$src/app" "$src/engine/runs" "$src/sessions" "$src/host" \
    "$src/platform" "$src/actions" "$src/term"
  : >"$src/base/result.hpp"
  : >"$src/app/state.hpp"
  : >"$src/app/workspaces.hpp"
  : >"$src/engine/runs/run_engine.hpp"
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
case_ app_may_include_engine pass app/workspaces.cpp '#include "engine/runs/run_engine.hpp"'
case_ engine_may_not_include_app fail engine/runs/run_engine.cpp '#include "app/workspaces.hpp"'
case_ engine_source_may_reach_the_state pass engine/runs/run_engine.cpp '#include "app/state.hpp"'
case_ engine_header_may_not_reach_the_state fail engine/runs/run_engine.hpp '#include "app/state.hpp"'
case_ session_source_may_reach_the_state pass sessions/open.cpp '#include "app/state.hpp"'
case_ base_may_not_include_engine fail base/text.cpp '#include "engine/runs/run_engine.hpp"'
case_ host_may_include_posix pass host/dir.cpp '#include <dirent.h>'
case_ platform_may_include_posix pass platform/programs.cpp '#include <unistd.h>'
case_ a_subsystem_may_not_include_posix fail actions/large_files.cpp '#include <sys/stat.h>'
case_ the_base_may_not_include_glib fail base/text.cpp '#include <glib.h>'
case_ a_header_may_not_include_posix fail term/pty_user.hpp '#include <unistd.h>'
case_ standard_headers_pass pass actions/large_files.cpp '#include <cstring>'

((failures == 0)) && echo "check-layers: every case held"
exit $((failures > 0))
