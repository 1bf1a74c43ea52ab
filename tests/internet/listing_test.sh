#!/usr/bin/env bash
# The internet server list with real parts, in a network namespace of its
# own (loopback only, gone when the test ends): nginx serving the list
# folder with the shipped site example, two list services side by side,
# three dedicated servers registering with both, a sender that never
# answers the challenge (never listed), a flood from one address (capped),
# a server whose port cannot be reached (told so, not listed) and a server
# that stops (gone after the expiry). The clocks run
# TARNWICK_TIME_SCALE times faster, so the 60 s expiry takes 6 s.
#
#   bash listing_test.sh BUILD_DIR SOURCE_DIR
# Exit 0 passed, 1 failed, 77 skipped (with the reason).
set -u
build=$1 source=$2
test_case=Listing.Namespace
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
if [ "${LISTING_TEST_INSIDE:-}" != 1 ]; then
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || skip "no nginx here (tools/install-deps.sh installs it)"
  command -v curl >/dev/null || skip "no curl here"
  command -v jq >/dev/null || skip "no jq here"
  [ -x "$build/master_swarm" ] || skip "no master_swarm in $build (a build without TARNWICK_TOOLS)"
  if unshare -n true 2>/dev/null; then
    exec env LISTING_TEST_INSIDE=1 NGINX_BIN="$nginx" unshare -n bash "$0" "$@"
  elif unshare -rn true 2>/dev/null; then
    exec env LISTING_TEST_INSIDE=1 NGINX_BIN="$nginx" unshare -rn bash "$0" "$@"
  fi
  skip "the system allows no network namespace here"
fi
ip link set lo up || skip "cannot bring up the namespace's loopback"

export TARNWICK_TIME_SCALE=10 TARNWICK_LOG=raw
dir=$(mktemp -d)
chmod 755 "$dir"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
show_more() {
  for f in "$dir"/list*/servers.json; do echo "--- $f"; head -c 3000 "$f"; done
}

# nginx with the shipped site, on a port of the namespace's loopback.
mkdir -p "$dir/list1" "$dir/list2" "$dir/nginx"
chmod 755 "$dir/list1" "$dir/list2"
sed -e 's|listen 80;|listen 127.0.0.1:8080;|' -e '/listen \[::\]:80;/d' -e "s|/run/tarnwick-master|$dir/list1|" \
  "$source/doc/nginx/tarnwick-master.conf" >"$dir/nginx/site.conf"
cat >"$dir/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  include $dir/nginx/site.conf;
}
CONF
"$NGINX_BIN" -p "$dir/nginx" -c "$dir/nginx/nginx.conf" 2>>"$dir/nginx.log" &
pids+=($!)

# Two list services side by side; small caps so that the flood meets them.
for i in 1 2; do
  "$build/tarnwick-master" --port $((22949 + i)) --list "$dir/list$i/servers.json" --per-address 4 \
    --per-minute 60 >"$dir/master$i.log" 2>&1 &
  pids+=($!)
done
fetch() { curl -sf --max-time 2 http://127.0.0.1:8080/servers.json; }
waitFor 10 fetch >/dev/null || fail "nginx does not serve the list"
[ "$(fetch | jq '.servers | length')" = 0 ] || fail "a new list is not empty"

# Three dedicated servers registering with both lists.
names=(Alpha Beta Gamma)
for i in 0 1 2; do
  cfg=$dir/server$i.cfg
  printf 'sv_port %d\nsv_name %s\nsv_register 1\nsv_masters 127.0.0.1:22950,127.0.0.1:22951\nsv_max_players %d\n' \
    $((22301 + i)) "${names[$i]}" $((2 + i)) >"$cfg"
  [ $i = 2 ] && echo 'sv_passwd secret' >>"$cfg"
  "$build/tarnwick-server" -c "$cfg" --data "$source/data" >"$dir/server$i.log" 2>&1 &
  pids+=($!)
  eval "server$i=\$!"
done
listed() { fetch | jq -e --arg n "$1" '[.servers[] | select(.name == $n)] | length == 1' >/dev/null; }
for n in "${names[@]}"; do waitFor 30 listed "$n" || fail "$n is not in the list nginx serves"; done
for n in "${names[@]}"; do
  jq -e --arg n "$n" '[.servers[] | select(.name == $n)] | length == 1' "$dir/list2/servers.json" >/dev/null ||
    fail "$n is not in the second list"
done
row=$(fetch | jq -c '.servers[] | select(.name == "Gamma")')
[ "$row" = '{"address":"127.0.0.1","port":22303,"name":"Gamma","map":"varlop1","gametype":0,"players":0,"max":4,"locked":true,"version":"0.12"}' ] ||
  fail "Gamma's row: $row"
grep -q "listed by the server list 127.0.0.1:22950" "$dir/server0.log" || fail "the server does not say it is listed"
grep -q "listed by the server list 127.0.0.1:22951" "$dir/server0.log" || fail "the server does not say it is listed twice"

# A sender that never echoes the challenge, from its own address, though it
# answers SCAN on its TCP port: never listed.
"$build/master_swarm" --master 127.0.0.1:22950 --first 127.0.0.7 --base-port 23100 --udp-port 24001 --silent \
  --period 0.5 --seconds 3 >"$dir/silent.out" 2>"$dir/silent.log" || fail "master_swarm --silent"
grep -q "answers [1-9]" "$dir/silent.out" || fail "the silent sender got no challenge: $(cat "$dir/silent.out")"

# A server whose TCP port nobody answers is told so, and not listed.
"$build/master_swarm" --master 127.0.0.1:22950 --first 127.0.0.8 --base-port 23150 --udp-port 24003 --no-scan \
  --period 0.5 --seconds 2 >"$dir/closed.out" 2>"$dir/closed.log" || fail "master_swarm --no-scan"
grep -q "unreachable [1-9]" "$dir/closed.out" || fail "the unreachable server was not told: $(cat "$dir/closed.out")"

# A flood from one address with 20 servers: the answers stay within the
# allowance, at most 4 of its servers are listed, the others stay listed.
"$build/master_swarm" --master 127.0.0.1:22950 --first 127.0.0.9 --ports 20 --base-port 23200 --udp-port 24002 \
  --flood --seconds 2 >"$dir/flood.out" 2>"$dir/flood.log" || fail "master_swarm --flood"
read -r sent answers refused < <(awk '{print $4, $6, $12}' "$dir/flood.out")
echo "flood: $sent registrations sent, $answers answered, $refused refused"
[ "$refused" -gt 0 ] || fail "the flood's fifth server was not refused"
[ "$sent" -gt 1000 ] || fail "the flood sent only $sent"
# 60 a minute, refilled at 10 times the speed over 2 s: 60 + 20, and room for a slow machine.
[ "$answers" -le 120 ] || fail "the flood got $answers answers"
fetch | jq -e '[.servers[] | select(.address == "127.0.0.7")] | length == 0' >/dev/null ||
  fail "the sender that never echoed is listed"
fetch | jq -e '[.servers[] | select(.address == "127.0.0.8")] | length == 0' >/dev/null ||
  fail "the unreachable server is listed"
[ "$(jq '[.servers[] | select(.address == "127.0.0.9")] | length' "$dir/list1/servers.json")" -le 4 ] ||
  fail "more than 4 servers of the flooding address are listed"
for n in "${names[@]}"; do listed "$n" || fail "$n went from the list during the flood"; done

# A server that stops without a word is gone after the expiry; the others stay.
kill -KILL "$server1"
gone() { fetch | jq -e '[.servers[] | select(.name == "Beta")] | length == 0' >/dev/null; }
waitFor 30 gone || fail "Beta is still listed after it stopped"
listed Alpha || fail "Alpha went with Beta"
listed Gamma || fail "Gamma went with Beta"
floodGone() { fetch | jq -e '[.servers[] | select(.address == "127.0.0.9")] | length == 0' >/dev/null; }
waitFor 30 floodGone || fail "the flood's servers are still listed after it stopped"
echo "passed"
