#!/bin/sh
# Runs one test program with a network and a virtual screen of its own, so
# that any number of such tests run side by side: each has the ports of
# 127.0.0.1 (22200 of the practice game too) to itself and its windows are
# covered by no other test's. (The tests that write under HOME give their
# programs a HOME of their own.)
#
#     isolated.sh PROGRAM [ARGUMENTS...]
#
# The network is a private namespace with only a loopback device. Where the
# system allows none, the tests that go through here take turns instead
# (one lock for all of them), as they would need the same ports. The screen
# is an Xvfb of 1280x1024x24 that picks a free display number itself; it
# never resets (without -noreset it resets when its last client leaves and
# refuses the connections that arrive meanwhile). The program's exit status
# is this script's (77 for a skip).
set -eu

if [ "${TW_ISOLATED:-}" != 1 ]; then
  export TW_ISOLATED=1
  for how in "-n" "-rn"; do
    # shellcheck disable=SC2086
    if unshare $how true 2>/dev/null; then
      exec unshare $how sh -c 'ip link set lo up && exec sh "$@"' isolated "$0" "$@"
    fi
  done
  echo "isolated.sh: no private network namespace here; these tests take turns" >&2
  exec flock "${TMPDIR:-/tmp}/tarnwick-tests.lock" sh "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw-isolated-XXXXXX")
xpid=
cleanup() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if command -v Xvfb >/dev/null 2>&1; then
  # A server that does not come up (busy machine) is tried again: that is the
  # X server's fault, not the test's.
  for attempt in 1 2 3; do
    : >"$scratch/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" \
      >"$scratch/xvfb.log" 2>&1 &
    xpid=$!
    # The number arrives, ending in a line feed, once the server listens.
    i=0
    while [ $i -lt 300 ] && kill -0 "$xpid" 2>/dev/null && ! grep -q '^[0-9][0-9]*$' "$scratch/display"; do
      sleep 0.1
      i=$((i + 1))
    done
    if grep -q '^[0-9][0-9]*$' "$scratch/display"; then
      DISPLAY=":$(head -n 1 "$scratch/display")"
      export DISPLAY
      break
    fi
    echo "isolated.sh: Xvfb did not start (attempt $attempt):" >&2
    cat "$scratch/xvfb.log" >&2
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    xpid=
  done
  [ -n "$xpid" ] || { echo "isolated.sh: no virtual screen" >&2; exit 1; }
else
  # The tests that need a screen say so and skip.
  unset DISPLAY
fi

status=0
"$@" || status=$?
exit $status
