#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it with data/ as its
# working directory. Extra arguments go to the game (e.g. "dedicated -c server.cfg").
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF -DTARNWICK_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick
cd data
exec ../build/release/tarnwick "$@"
