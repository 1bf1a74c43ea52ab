#!/usr/bin/env bash
# Rebuilds the game's pictures and sounds into data/ with the asset generator
# (tools/assets). Needs FreeType (libfreetype-dev), zlib (zlib1g-dev) and the DejaVu fonts
# (fonts-dejavu-core); the files it writes are committed, so playing does
# not need this step.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/gen-assets
cmake -S . -B "$dir" -DTARNWICK_TESTS=OFF -DTARNWICK_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target gen_assets
"$dir/tools/assets/gen_assets" data
echo "Pictures and sounds written to data/."
