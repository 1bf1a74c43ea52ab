#!/usr/bin/env bash
# Hosting behind a home router, with real parts: three network namespaces
# this test makes and removes, joined by veth pairs and nothing else. The
# "router" runs miniupnpd (UPnP IGD and NAT-PMP) over nftables, masquerading
# the "home" network behind its "internet" side. A dedicated server with
# sv_upnp 1 in "home" asks it to forward its port; a computer player in
# "internet" joins through the router's address; when the server stops, the
# mapping is gone and the port is closed again. Then the same with a router
# that speaks NAT-PMP only.
#
# The router's outside address must look public, or miniupnpd refuses to
# forward at all: 5.5.5.1. The namespaces have no way out (they are made
# inside a private network namespace of their own), so nothing is ever sent
# to whoever owns that address.
#
#   bash router_test.sh BUILD_DIR SOURCE_DIR
# Exit 0 passed, 1 failed, 77 skipped (with the reason).
set -u
build=$1 source=$2
test_case=Router.Namespace
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
if [ "${ROUTER_TEST_INSIDE:-}" != 1 ]; then
  [ -x /usr/sbin/miniupnpd ] || skip "no miniupnpd here (tools/install-deps.sh installs it)"
  command -v nft >/dev/null || skip "no nft here"
  [ "$(id -u)" = 0 ] || skip "needs root for network namespaces with veth pairs and nftables"
  # A private network and mount namespace: the test's namespaces are named
  # in a /run/netns of its own.
  unshare -n -m true 2>/dev/null || skip "the system allows no network namespace here"
  exec env ROUTER_TEST_INSIDE=1 unshare -n -m --propagation private bash "$0" "$@"
fi
ip link set lo up
mkdir -p /run/netns
mount -t tmpfs tw-netns /run/netns || skip "cannot mount a private /run/netns"
dir=$(mktemp -d)
pids=()
home=tw-home router=tw-router net=tw-net
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  for n in $home $router $net; do ip netns del $n 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
show_more() {
  echo "--- router's rules"
  ip netns exec $router nft list ruleset 2>&1 | head -60
}
# Runs in a namespace (in the foreground: a function put in the background
# would be a shell of its own, not the program).
ns() { local n=$1; shift; ip netns exec "$n" "$@"; }

for n in $home $router $net; do ip netns add $n || skip "ip netns add failed"; ns $n ip link set lo up; done
ip link add h0 netns $home type veth peer name rh netns $router || skip "no veth pairs here"
ip link add n0 netns $net type veth peer name rn netns $router || skip "no veth pairs here"
ns $home ip addr add 192.168.77.2/24 dev h0
ns $home ip link set h0 up
ns $home ip route add default via 192.168.77.1
ns $router ip addr add 192.168.77.1/24 dev rh
ns $router ip addr add 5.5.5.1/24 dev rn
ns $router ip link set rh up
ns $router ip link set rn up
ns $router sysctl -qw net.ipv4.ip_forward=1
ns $net ip addr add 5.5.5.2/24 dev n0
ns $net ip link set n0 up

# The router's rules: forward from home out, answers back in, and whatever
# miniupnpd adds to its own chains.
ns $router nft -f - <<'NFT' || skip "nftables does not work here"
table inet filter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "rh" oifname "rn" accept
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "rn" masquerade
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
NFT
cat >"$dir/miniupnpd.conf" <<CONF
ext_ifname=rn
listening_ip=rh
port=5000
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
lease_file=$dir/upnp.leases
uuid=3b8e3c1a-7d37-4f8c-9f4e-5a1c2b3d4e5f
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
ip netns exec $router /usr/sbin/miniupnpd -d -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" >"$dir/miniupnpd.log" 2>&1 &
pids+=($!)
waitFor 10 grep -q "HTTP listening on port" "$dir/miniupnpd.log" || fail "miniupnpd did not start"
grep -q "Port forwarding is impossible\|disabled" "$dir/miniupnpd.log" && skip "miniupnpd will not forward here: $(grep -m1 -i impossible "$dir/miniupnpd.log")"

# The game server at home, asking the router.
printf 'sv_port 22250\nsv_name Home Game\nsv_upnp 1\n' >"$dir/server.cfg"
ip netns exec $home env TARNWICK_LOG=raw "$build/tarnwick-server" -c "$dir/server.cfg" --data "$source/data" >"$dir/server.log" 2>&1 &
server=$!
pids+=($server)
waitFor 30 grep -q "  server: the router forwards port 22250" "$dir/server.log" || fail "the server got no mapping"
grep -q "others join at 5.5.5.1:22250" "$dir/server.log" || fail "the server does not name the router's address"
ns $router nft list chain inet filter prerouting_miniupnpd | grep -q 22250 || fail "no forwarding rule on the router"

# From the internet side, through the router: a computer player joins.
scan() { ns $net timeout 5 bash -c 'exec 3<>/dev/tcp/5.5.5.1/22250 && printf "SCAN\r\n\r\n" >&3 && head -c 200 <&3' 2>/dev/null; }
scan | grep -q "Home Game" || fail "the server cannot be reached through the router"
ip netns exec $net env TARNWICK_LOG=raw TARNWICK_DATA="$source/data" "$build/tarnwick" bot --name Outsider 5.5.5.1 22250 >"$dir/bot.log" 2>&1 &
pids+=($!)
waitFor 30 grep -q "Outsider.* connected" "$dir/server.log" || fail "the player outside did not join"
grep -q "connection from 5.5.5.2" "$dir/server.log" || fail "the player did not come from outside"

# The server stops: the mapping goes with it.
kill -TERM $server
waitFor 30 grep -q "the router no longer forwards port 22250" "$dir/server.log" || fail "the server did not remove its mapping"
wait $server 2>/dev/null
ns $router nft list chain inet filter prerouting_miniupnpd | grep -q 22250 && fail "the forwarding rule is still on the router"
scan | grep -q "Home Game" && fail "the port is still open"

# A router that speaks NAT-PMP only: the server falls back to it.
kill -TERM "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
sed -i 's/^enable_upnp=yes/enable_upnp=no/' "$dir/miniupnpd.conf"
: >"$dir/miniupnpd.log"
ip netns exec $router /usr/sbin/miniupnpd -d -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" >"$dir/miniupnpd.log" 2>&1 &
pids+=($!)
waitFor 10 grep -q "Listening for NAT-PMP" "$dir/miniupnpd.log" || fail "miniupnpd did not start again for NAT-PMP"
ip netns exec $home env TARNWICK_LOG=raw "$build/tarnwick-server" -c "$dir/server.cfg" --data "$source/data" >"$dir/server2.log" 2>&1 &
server=$!
pids+=($server)
waitFor 30 grep -q "  server: the router forwards port 22250 (NAT-PMP): others join at 5.5.5.1:22250" "$dir/server2.log" ||
  fail "the server got no NAT-PMP mapping"
scan | grep -q "Home Game" || fail "the server cannot be reached through the NAT-PMP mapping"
kill -TERM $server
waitFor 30 grep -q "the router no longer forwards port 22250" "$dir/server2.log" || fail "the NAT-PMP mapping was not removed"
wait $server 2>/dev/null
ns $router nft list chain inet filter prerouting_miniupnpd | grep -q 22250 && fail "the NAT-PMP rule is still on the router"
echo "passed"
