#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/<name>_fuzz.cpp) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer against the game's own
# libraries, and runs each one for a bounded time inside a private network
# namespace (loopback only). Not part of the test command:
# tests/hostile_test.cpp replays every saved input in every test run.
#
#   tools/fuzz.sh                 build, then run every target 60 s
#   tools/fuzz.sh -t 120 map net  run only these targets, 120 s each
#   tools/fuzz.sh -b              build only
#   tools/fuzz.sh -n -t 300 map   run without building (several runs side by side)
# JOBS=n limits the build's parallel jobs (default: every core).
#
# Corpora grow in build/fuzz-clang/corpus/<name> (seeded from
# tests/fixtures/hostile/<name> and the game's data); a crash, leak or hang
# is written to build/fuzz-clang/artifacts/<name>-*. Minimise one with
#   build/fuzz-clang/bin/<name> -minimize_crash=1 -runs=20000 <artifact>
# and keep it under tests/fixtures/hostile/open/<name>/ until it is fixed.
# Targets skip the checks of known open faults unless FUZZ_STRICT is set:
#   FUZZ_STRICT=1 build/fuzz-clang/bin/<name> tests/fixtures/hostile/open/<name>/*
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=60
build_only=0
no_build=0
while getopts "t:bn" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build_only=1 ;;
    n) no_build=1 ;;
    *) echo "usage: $0 [-t seconds] [-b | -n] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)" >&2; exit 1; }
dir=$root/build/fuzz-clang
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"

# The targets asked for (all when none is named).
names=()
for src in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  if [ $# -gt 0 ]; then
    want=0
    for t in "$@"; do [ "$t" = "$name" ] && want=1; done
    [ $want -eq 1 ] || continue
  fi
  names+=("$name")
done
mkdir -p "$dir/bin" "$dir/corpus" "$dir/artifacts"

if [ $no_build -eq 0 ]; then
  # The libraries carry the fuzzer's coverage hooks but no main of their own.
  cmake -S . -B "$dir/lib" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null
  # Building the game builds every library it is made of.
  cmake --build "$dir/lib" -j "${JOBS:-$(nproc)}" --target tarnwick >/dev/null
  mapfile -t archives < <(find "$dir/lib" -name 'libtw_*.a' | sort)
  # shellcheck disable=SC2207
  extern_libs=($(pkg-config --libs sdl2 SDL2_mixer) $(pkg-config --libs libcurl miniupnpc) -lnatpmp -lGL -lpthread -lm)
  # The targets' bodies once, in a library; then one libFuzzer program each.
  # shellcheck disable=SC2207
  sdl_flags=($(pkg-config --cflags sdl2 SDL2_mixer))
  flags=(-std=c++17 -O1 $san -Wall -Wextra -ffp-contract=off -I src -I tests -I tools "${sdl_flags[@]}"
         -DTARNWICK_DATA_DIR="\"$root/data\"" -DTARNWICK_FIXTURES="\"$root/tests/fixtures\"")
  mkdir -p "$dir/obj"
  objs=()
  for src in tests/fuzz/*_fuzz.cpp tests/support/test_util.cpp; do
    obj=$dir/obj/$(basename "$src" .cpp).o
    clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    objs+=("$obj")
  done
  rm -f "$dir/obj/libtw_fuzztargets.a"
  ar rcs "$dir/obj/libtw_fuzztargets.a" "${objs[@]}"
  for name in "${names[@]}"; do
    clang++ "${flags[@]}" -fsanitize=fuzzer -DFUZZ_TARGET="fuzz_$name" tests/fuzz/fuzz_main.cpp \
      "$dir/obj/libtw_fuzztargets.a" -Wl,--start-group "${archives[@]}" -Wl,--end-group "${extern_libs[@]}" \
      -o "$dir/bin/$name"
  done
  echo "fuzz: built ${names[*]} in $dir/bin"
  [ $build_only -eq 1 ] && exit 0
fi

# Every target runs in a network namespace of its own with only a loopback
# device: the client and server targets listen and connect on 127.0.0.1,
# and no port of this machine is ever bound or reached.
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  isolate=(unshare -rn)
else
  echo "fuzz: cannot make a private network namespace (unshare -n); not running the fuzzers" >&2
  exit 1
fi
isolate+=(sh -c 'ip link set lo up && exec "$@"' fuzz-net)

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for name in "${names[@]}"; do
  corpus=$dir/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  # Absolute paths: a target may change its working directory. The open
  # cases are left out: they would stop the run at once.
  for s in "$root"/tests/fixtures/hostile/"$name"; do
    [ -d "$s" ] && seeds+=("$s")
  done
  case $name in
    map) seeds+=("$root"/data/maps "$root"/tests/fixtures/server/maps "$root"/tests/fixtures/turns/maps) ;;
    bmp) seeds+=("$root"/tests/fixtures/bmp) ;;
    config) seeds+=("$root"/tests/fixtures/config) ;;
    replay) seeds+=("$root"/tests/fixtures/hostile/record) ;;
  esac
  # Targets that draw need a display: one of their own, in the namespace.
  runner=()
  if grep -q video_openWindow "tests/fuzz/${name}_fuzz.cpp"; then
    runner=(xvfb-run -a -s "-screen 0 640x480x24 -noreset")
  fi
  echo "fuzz: $name for ${seconds}s"
  # Standard output closed: the console echoes every line the game prints.
  if ! "${isolate[@]}" "${runner[@]}" "$dir/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" "$corpus" "${seeds[@]}" \
      >"$dir/$name.log" 2>&1; then
    failed+=("$name")
    echo "fuzz: $name FOUND A FAULT, see $dir/$name.log and $dir/artifacts/"
    grep -a -m5 -E 'ERROR|runtime error|SUMMARY|check failed' "$dir/$name.log" || true
  else
    # Runs, speed, and the coverage (edges) and features of the last status line.
    grep -a -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$dir/$name.log" | tr '\n' ' '
    grep -a -E '^#[0-9]+.*cov: [0-9]+' "$dir/$name.log" | tail -1 | grep -o -E 'cov: [0-9]+ ft: [0-9]+' || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults in ${failed[*]}"
  exit 1
fi
echo "fuzz: no faults"
