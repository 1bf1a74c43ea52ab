#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests three times and
# runs them: plain (every test), AddressSanitizer + UndefinedBehaviorSanitizer
# (every test) and ThreadSanitizer (the tests that start real threads: the
# server, the client, the integration tests). Fails when a test fails, when a
# sanitizer reports anything (also from the game programs the tests start),
# or when a test case skips that must run here (tests/ci_may_skip.txt lists
# the few that may). JOBS=n: how many cores it uses (default: every core).
# The flavours after the first build while the tests before them run, at
# the lowest priority. PLAIN_SLOTS, SANITIZE_SLOTS, TSAN_SLOTS: how many
# integration tests a core runs at once in each flavour.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh
jobs=${JOBS:-$(nproc)}
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa's software renderer draws on the thread that asks instead of a pool
# of its own: the same pixels for about a fifth less processor on a small
# machine, most under ThreadSanitizer, which need not watch the pool.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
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

# Under ThreadSanitizer the game loads its map and joins several times more
# slowly: a gentler clock keeps the sped-up join time-out longer than that
# (the tests keep a time scale that is already set).
tsan_scale=2

configure() {
  local kind=$1 cmake_flags=$2 slots=$3
  # Line tables are enough for the sanitizers' reports and cost a third less
  # to build than full debug information; the tests' own code is built at
  # -O0 (the game's stays at -O2). Neither changes the game's code.
  # shellcheck disable=SC2086
  cmake -S . -B "build/test-$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTARNWICK_TEST_FLAGS=-O0 \
    -DTARNWICK_SLOTS_PER_CORE="$slots" $cmake_flags >/dev/null
}

# Builds one flavour; its status goes to build/test-KIND/build.status.
build() {
  local kind=$1 target=$2 dir=build/test-$1 b0 rc=0
  b0=$(date +%s)
  rm -f "$dir/build.status"
  cmake --build "$dir" -j "$jobs" --target "$target" || rc=$?
  echo "test: $kind build took $(($(date +%s) - b0)) s"
  echo $rc >"$dir/build.status"
  return $rc
}

# Waits for a flavour the background builds; shows what its build said.
wait_build() {
  local kind=$1 dir=build/test-$1 w0
  w0=$(date +%s)
  while [ ! -f "$dir/build.status" ]; do
    kill -0 "$builder" 2>/dev/null || break
    sleep 1
  done
  echo "=== $kind build (beside the tests before it; waited $(($(date +%s) - w0)) s for it)"
  cat "$dir/build.log"
  [ "$(cat "$dir/build.status" 2>/dev/null)" = 0 ]
}

# A flavour's skip log and sanitizer reports start empty.
begin_tests() {
  local dir=build/test-$1
  rm -rf "$root/$dir/skipped.txt" "$root/$dir/sanitizer"
  mkdir -p "$root/$dir/sanitizer"
}

run_tests() {
  local kind=$1 ctest_filter=$2 slots=$3
  local dir=build/test-$kind
  local skips=$root/$dir/skipped.txt reports=$root/$dir/sanitizer
  local t0
  t0=$(date +%s)
  # The tests that open windows or use fixed ports bring their own screen
  # and network (tests/support/isolated.sh) and run side by side; the
  # others that need a display share one virtual screen for the whole run.
  # Without -noreset the server resets whenever its last client leaves and
  # refuses the connections that arrive meanwhile. The integration tests
  # mostly wait on clocks: each core has `slots` of them at once, any other
  # test takes a whole core (TARNWICK_SLOTS_PER_CORE). The sanitizers
  # write their reports to files, so reports from the game programs a test
  # starts are seen too.
  # shellcheck disable=SC2086
  if ! TW_SKIP_LOG=$skips \
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path=$reports/asan \
      UBSAN_OPTIONS=$UBSAN_OPTIONS:log_path=$reports/ubsan \
      TSAN_OPTIONS="halt_on_error=0:exitcode=66:suppressions=$root/tests/tsan.supp:log_path=$reports/tsan" \
      "${isolate[@]}" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest --test-dir "$dir" --output-on-failure -j "$((jobs * slots))" $ctest_filter; then
    echo "test: $kind: tests failed"
    failed=1
  fi
  echo "test: $kind tests ($ctest_filter) took $(($(date +%s) - t0)) s"
}

# What the flavour's programs reported, and the cases that skipped.
end_tests() {
  local kind=$1 dir=build/test-$1
  local skips=$root/$dir/skipped.txt reports=$root/$dir/sanitizer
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

# Slots a core has for the integration tests of each flavour: with the
# software renderer on one thread they leave half of it idle even under
# ThreadSanitizer; three a core in the plain run made the servers'
# real-time limits miss now and then.
plain_slots=${PLAIN_SLOTS:-2} sanitize_slots=${SANITIZE_SLOTS:-2} tsan_slots=${TSAN_SLOTS:-2}
configure plain "" "$plain_slots"
configure sanitize "-DTARNWICK_SANITIZE=ON" "$sanitize_slots"
configure tsan "-DTARNWICK_TSAN=ON" "$tsan_slots"
echo "=== plain build"
build_ok=1
build plain all || build_ok=0
# The other flavours build meanwhile, at the lowest priority: the tests
# before them wait on clocks and leave most of the processor idle, and
# they take what they need of it first.
(
  renice -n 19 -p "$BASHPID" >/dev/null
  build sanitize all >build/test-sanitize/build.log 2>&1 || true
  build tsan tw_threads_tests >build/test-tsan/build.log 2>&1 || true
) &
builder=$!
# The tests that need the machine to themselves (label "alone") run at the
# end, when nothing builds any more.
plain_ok=0 sanitize_ok=0
if [ $build_ok = 1 ]; then
  plain_ok=1
  echo "=== plain tests"
  begin_tests plain
  run_tests plain "-LE alone" "$plain_slots"
else
  echo "test: plain: the build failed"
  failed=1
fi
if wait_build sanitize; then
  sanitize_ok=1
  echo "=== sanitize tests"
  begin_tests sanitize
  run_tests sanitize "-LE alone" "$sanitize_slots"
else
  echo "test: sanitize: the build failed"
  failed=1
fi
if wait_build tsan; then
  echo "=== tsan tests"
  begin_tests tsan
  had_scale=${TARNWICK_TIME_SCALE-unset}
  export TARNWICK_TIME_SCALE=$tsan_scale
  run_tests tsan "-L threads" "$tsan_slots"
  if [ "$had_scale" = unset ]; then unset TARNWICK_TIME_SCALE; else export TARNWICK_TIME_SCALE=$had_scale; fi
  end_tests tsan
else
  echo "test: tsan: the build failed"
  failed=1
fi
wait "$builder" || true
if [ $sanitize_ok = 1 ]; then
  echo "=== sanitize tests that run alone"
  run_tests sanitize "-L alone" "$sanitize_slots"
  end_tests sanitize
fi
if [ $plain_ok = 1 ]; then
  echo "=== plain tests that run alone"
  run_tests plain "-L alone" "$plain_slots"
  end_tests plain
fi
echo "test: whole run took $(($(date +%s) - start)) s"
[ $failed -eq 0 ] || { echo "Some tests FAILED."; exit 1; }
echo "All tests passed."
