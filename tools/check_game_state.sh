#!/usr/bin/env bash
# Checks that the simulation's library holds no writable data: everything a
# turn reads and writes lives in the World its caller passes in. Lists any
# B, b, D or d symbol (bss and data) and exits 1 when there is one.
#
#   bash tools/check_game_state.sh NM LIBRARY
set -u
nm=${1:-nm}
lib=${2:?usage: check_game_state.sh NM LIBRARY}
out=$("$nm" -C "$lib") || { echo "check_game_state: $nm could not read $lib"; exit 2; }
# The address sanitizer adds a marker of its own per global (__odr_asan.*,
# __asan_*); those are the instrumentation's, not the simulation's.
bad=$(printf '%s\n' "$out" | grep -E '^[0-9a-fA-F]* +[BbDd] ' | grep -vE ' (__odr_asan\.|__asan_|___asan_)')
if [ -n "$bad" ]; then
  echo "check_game_state: writable data in $lib (keep it in the World):"
  printf '%s\n' "$bad"
  exit 1
fi
echo "check_game_state: no writable data in $lib"
