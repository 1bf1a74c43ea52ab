#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests twice (plain, and
# with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for kind in plain sanitize; do
  dir=build/test-$kind
  flag=OFF
  [ "$kind" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=$flag >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The window tests need a display: give the whole run one virtual screen.
  # Without -noreset the server resets whenever its last client leaves and
  # refuses the connections that arrive meanwhile.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
echo "All tests passed."
