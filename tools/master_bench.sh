#!/usr/bin/env bash
# Measures the internet list's service with N stand-in servers (default
# 10000) on 127.1.x.y addresses, in a private network namespace: the time
# from each server's first registration to its line in the file, the
# file's size, and the service's memory and CPU while it holds them all
# (over SECONDS_STEADY seconds of steady registering, default 60). Needs root (or user
# namespaces) for the namespace. Not a test: it prints figures.
#
#   bash tools/master_bench.sh [BUILD_DIR]      N=10000 SECONDS_STEADY=60 PERIOD=25
set -euo pipefail
build=${1:-build/plain}
build=$(cd "$build" && pwd)
if [ "${MASTER_BENCH_INSIDE:-}" != 1 ]; then
  exec env MASTER_BENCH_INSIDE=1 unshare -n bash "$0" "$build"
fi
ip link set lo up
n=${N:-10000} secs=${SECONDS_STEADY:-60} period=${PERIOD:-25}
dir=$(mktemp -d)
trap 'kill $mp 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
"$build/tarnwick-master" --port 22950 --list "$dir/servers.json" 2>"$dir/master.log" &
mp=$!
sleep 0.3
ticks() { awk '{print $14 + $15}' /proc/$mp/stat; }
hz=$(getconf CLK_TCK)
echo "== $n servers registering over ${period} s"
"$build/master_swarm" --master 127.0.0.1:22950 --first 127.1.0.1 --count "$n" --period "$period" \
  --watch "$dir/servers.json" --seconds $((period * 2 + 5)) | tee "$dir/first.txt"
echo "== steady: $secs s more of registrations"
t0=$(ticks)
"$build/master_swarm" --master 127.0.0.1:22950 --first 127.1.0.1 --count "$n" --period "$period" \
  --seconds "$secs" >/dev/null
t1=$(ticks)
listed=$(grep -c '"address"' "$dir/servers.json" || true)
echo "listed in the file: $listed"
echo "file size: $(stat -c %s "$dir/servers.json") bytes, gzip -6: $(gzip -6c "$dir/servers.json" | wc -c) bytes"
grep -E "VmHWM|VmRSS" /proc/$mp/status
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" 'BEGIN { printf "CPU while steady: %.2f s in %d s (%.1f%% of one core)\n", (b-a)/hz, s, 100*(b-a)/hz/s }'
