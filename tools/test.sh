#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests three times and
# runs them: plain (every test), AddressSanitizer + UndefinedBehaviorSanitizer
# (every test) and ThreadSanitizer (the tests that start real threads: the
# server, the client, the integration tests). Fails when a test fails, when a
# sanitizer reports anything (also from the game programs the tests start),
# or when a test case skips that must run here (tests/ci_may_skip.txt lists
# the few that may). JOBS=n limits parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh
jobs=${JOBS:-$(nproc)}
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
start=$(date +%s)

failed=0
# The include graph of src/ goes only downwards (the suites still run when
# it does not, and the run fails at the end).
if [ -f tools/check_floors.sh ] && ! bash tools/check_floors.sh; then
  echo "test: an include goes up a floor (tools/check_floors.sh)"
  failed=1
fi

# Tests run in a private network namespace (only a loopback device) when
# the system allows one, so their ports never meet another program's.
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  isolate=(unshare -rn)
else
  echo "test: no private network namespace here; tests share the machine's ports" >&2
fi
[ ${#isolate[@]} -gt 0 ] && isolate+=(sh -c 'ip link set lo up && exec "$@"' test-net)

run_suite() {
  local kind=$1 cmake_flags=$2 ctest_filter=$3 target=${4:-all}
  local dir=build/test-$kind
  echo "=== $kind build"
  local b0
  b0=$(date +%s)
  # Line tables are enough for the sanitizers' reports and cost a third less
  # to build than full debug information; the tests' own code is built at
  # -O1 (the game's stays at -O2). Neither changes the game's code.
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTARNWICK_TEST_FLAGS=-O1 $cmake_flags >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
  echo "test: $kind build took $(($(date +%s) - b0)) s"
  local skips=$root/$dir/skipped.txt reports=$root/$dir/sanitizer
  rm -rf "$skips" "$reports"
  mkdir -p "$reports"
  local t0
  t0=$(date +%s)
  # The tests that open windows or use fixed ports bring their own screen
  # and network (tests/support/isolated.sh) and run side by side; the
  # others that need a display share one virtual screen for the whole run.
  # Without -noreset the server resets whenever its last client leaves and
  # refuses the connections that arrive meanwhile. As many tests run at
  # once as there are cores (twice as many made the game's real-time
  # limits miss under the sanitizers on two busy cores). The sanitizers
  # write their reports to files, so reports from the game programs a test
  # starts are seen too.
  # shellcheck disable=SC2086
  if ! TW_SKIP_LOG=$skips \
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path=$reports/asan \
      UBSAN_OPTIONS=$UBSAN_OPTIONS:log_path=$reports/ubsan \
      TSAN_OPTIONS="halt_on_error=0:exitcode=66:suppressions=$root/tests/tsan.supp:log_path=$reports/tsan" \
      "${isolate[@]}" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_filter; then
    echo "test: $kind: tests failed"
    failed=1
  fi
  echo "test: $kind tests took $(($(date +%s) - t0)) s"
  if compgen -G "$reports/*" >/dev/null; then
    echo "test: $kind: sanitizer reports:"
    for r in "$reports"/*; do
      echo "--- $r"
      head -c 20000 "$r"
      # The leak checker's own tracer may crash while it stops a program's
      # threads at exit (seen once in many rounds). Such a file reports no
      # finding, only that this one check could not run: it is shown, and
      # fails the run only when it holds a finding as well.
      if grep -q "LeakSanitizer has encountered a fatal error" "$r" &&
          ! grep -qE "ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected|runtime error|WARNING: ThreadSanitizer" "$r"; then
        echo "test: $kind: the leak checker itself failed in $r (no finding)"
      else
        failed=1
      fi
    done
  fi
  if [ -f "$skips" ]; then
    local bad
    bad=$(cut -f1 "$skips" | sort -u | grep -vxF -f <(grep -v '^#' tests/ci_may_skip.txt | cut -f1) || true)
    if [ -n "$bad" ]; then
      echo "test: $kind: these cases skipped but must run here:"
      grep -F -f <(echo "$bad") "$skips"
      failed=1
    fi
  fi
}

run_suite plain "" ""
run_suite sanitize "-DTARNWICK_SANITIZE=ON" ""
# Under ThreadSanitizer the game loads its map and joins several times more
# slowly: a gentler clock keeps the sped-up join time-out longer than that
# (the tests keep a time scale that is already set).
export TARNWICK_TIME_SCALE=2
run_suite tsan "-DTARNWICK_TSAN=ON" "-L threads" tw_threads_tests
echo "test: whole run took $(($(date +%s) - start)) s"
[ $failed -eq 0 ] || { echo "Some tests FAILED."; exit 1; }
echo "All tests passed."
