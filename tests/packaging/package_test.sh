#!/usr/bin/env bash
# The Debian packages as a packager and an operator meet them: built with
# tools/package.sh, checked by lintian (any error or warning fails), their
# fields and files, then installed for real with dpkg into a throw-away
# copy of this system (an overlay of / in a private mount namespace,
# entered with chroot), where the game answers --help and --version and the
# server runs from the unit's own command line as an unprivileged user
# with /usr and /etc read-only; a purge must leave nothing behind.
#   package_test.sh WORKDIR
# Skipped (77) without root or without the packaging tools.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "${1:?usage: package_test.sh WORKDIR}")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; failed=1; }
failed=0

for tool in dpkg-buildpackage dh lintian fakeroot unshare chroot setpriv; do
  command -v "$tool" >/dev/null || skip "$tool missing (tools/install-deps.sh)"
done
[ "$(id -u)" -eq 0 ] || skip "installing into a copy of the system needs root"
# Root of a user namespace (unshare -r) cannot give files to other users.
read -r inside outside count </proc/self/uid_map
[ "$inside $outside $count" = "0 0 4294967295" ] || skip "root of a user namespace only"
# The copy of the system is an overlay in a private mount namespace.
probe=$(mktemp -d)
if ! unshare -m --propagation private sh -c "mount -t tmpfs tmpfs '$probe' && mkdir '$probe/u' '$probe/w' '$probe/m' &&
    mount -t overlay overlay -o lowerdir=/,upperdir='$probe/u',workdir='$probe/w' '$probe/m'" 2>/dev/null; then
  rmdir "$probe"
  skip "no overlay mount in a private mount namespace here"
fi
rmdir "$probe"

t0=$(date +%s)
rm -rf "$work"
mkdir -p "$work"
JOBS=${JOBS:-2} bash "$src/tools/package.sh" "$work/pkg" >/dev/null || { echo "FAIL: tools/package.sh"; exit 1; }
version=$(cd "$src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
game=$work/pkg/tarnwick_${version}_$arch.deb
data=$work/pkg/tarnwick-data_${version}_all.deb
server=$work/pkg/tarnwick-server_${version}_$arch.deb
for deb in "$game" "$data" "$server"; do [ -f "$deb" ] || { echo "FAIL: $deb not built"; exit 1; }; done
echo "packages built in $(($(date +%s) - t0)) s"

# lintian, pedantic: no error, no warning.
lint=$(lintian --pedantic --tag-display-limit 0 "$game" "$data" "$server" 2>&1 | grep -v '^running with root' || true)
if grep -qE '^[EW]: ' <<<"$lint"; then fail "lintian:"; grep -E '^[EW]: ' <<<"$lint"; fi

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$data" Architecture)" = all ] || fail "tarnwick-data is not Architecture: all"
game_deps=$(field "$game" Depends)
server_deps=$(field "$server" Depends)
for dep in libgl1 libegl1 libsdl2-2.0-0 libsdl2-mixer-2.0-0 "tarnwick-data (= $version)"; do
  grep -qF "$dep" <<<"$game_deps" || fail "tarnwick does not depend on $dep: $game_deps"
done
grep -qF "tarnwick-data (= $version)" <<<"$server_deps" || fail "tarnwick-server lacks tarnwick-data: $server_deps"
if grep -qiE 'sdl|libgl|egl|x11|wayland|pulse|asound|opengl' <<<"$server_deps"; then
  fail "tarnwick-server depends on something graphical: $server_deps"
fi
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
grep -qx /usr/games/tarnwick <(contents "$game") || fail "the game is not in /usr/games"
grep -qx /usr/games/tarnwick-server <(contents "$server") || fail "the server is not in /usr/games"
grep -qx /lib/systemd/system/tarnwick-server.service <(contents "$server") || fail "no unit where units go"
grep -qx /etc/tarnwick/server.cfg <(contents "$server") || fail "no /etc/tarnwick/server.cfg"
grep -qx /usr/share/man/man6/tarnwick-server.6.gz <(contents "$server") || fail "no compressed man page"
for f in /usr/games/tarnwick-master /lib/systemd/system/tarnwick-master.service \
  /usr/share/man/man6/tarnwick-master.6.gz /usr/share/doc/tarnwick-server/examples/tarnwick-master.conf; do
  grep -qx "$f" <(contents "$server") || fail "the internet list's $f is not in tarnwick-server"
done
if contents "$game" "$server" | grep -q '^/usr/share/tarnwick/'; then fail "data outside tarnwick-data"; fi
grep -q '^/usr/share/tarnwick/maps/varlop1.twm$' <(contents "$data") || fail "tarnwick-data lacks the maps"

# Unpacked anywhere (no install), the server finds its maps beside itself.
x=$work/unpacked
mkdir -p "$x"
dpkg-deb -x "$server" "$x"
dpkg-deb -x "$data" "$x"
if ldd "$x/usr/games/tarnwick-server" | grep -qiE 'sdl|libGL|libEGL|libX'; then
  fail "tarnwick-server links a graphical library:"; ldd "$x/usr/games/tarnwick-server"
fi
if ldd "$x/usr/games/tarnwick-master" | grep -qiE 'sdl|libGL|libEGL|libX|curl|upnp|natpmp'; then
  fail "tarnwick-master links more than it needs:"; ldd "$x/usr/games/tarnwick-master"
fi
grep -q '/usr/share/tarnwick' < <("$x/usr/games/tarnwick-server" --help) ||
  fail "the usage does not name /usr/share/tarnwick"

# A port for the server nobody else uses now.
port=$((20000 + RANDOM % 30000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done

# Everything below runs in a mount namespace of its own: whatever it
# mounts goes away with it.
cat >"$work/inroot.sh" <<'EOF'
set -euo pipefail
work=$1 port=$2 version=$3
fail() { echo "FAIL: $*"; failed=1; }
failed=0
ov=$work/overlay
mkdir -p "$ov"
mount -t tmpfs tmpfs "$ov"
mkdir -p "$ov/upper" "$ov/work" "$ov/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$ov/upper,workdir=$ov/work" "$ov/root"
r=$ov/root
mount -t proc proc "$r/proc"
mount --rbind /dev "$r/dev"
mount -t tmpfs tmpfs "$r/run"
mount -t tmpfs tmpfs "$r/tmp"
# No service starts in the copy.
printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d"
chmod +x "$r/usr/sbin/policy-rc.d"
mkdir -p "$r/tmp/debs"
cp "$work"/pkg/tarnwick*_"$version"_*.deb "$r/tmp/debs/"
rm -f "$r"/tmp/debs/*-dbgsym_*
inroot() { chroot "$r" "$@"; }
debs=()
for f in "$r"/tmp/debs/*.deb; do debs+=("/tmp/debs/${f##*/}"); done
if ! inroot dpkg -i "${debs[@]}" >"$work/dpkg-install.log" 2>&1; then
  fail "dpkg -i:"; cat "$work/dpkg-install.log"; exit 1
fi

# The game and the server answer on their own.
out=$(inroot /usr/games/tarnwick --version) || fail "tarnwick --version: exit $?"
[ "$out" = "tarnwick $version (protocol 0.12)" ] || fail "tarnwick --version: $out"
inroot /usr/games/tarnwick --help | grep -q '^Usage: tarnwick' || fail "tarnwick --help"
inroot /usr/games/tarnwick --help | grep -q '/usr/share/tarnwick' || fail "tarnwick --help: data folder"
out=$(inroot /usr/games/tarnwick-server --version) || fail "tarnwick-server --version"
[ "$out" = "tarnwick-server $version (protocol 0.12)" ] || fail "tarnwick-server --version: $out"

# The server as systemd starts it: the unit's command line, a private copy
# of the settings in the credentials folder (%d), its own state folder,
# an unprivileged user, the system read-only.
unit=$r/lib/systemd/system/tarnwick-server.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
creds=/run/credentials/tarnwick-server.service
state=/var/lib/tarnwick-server
cmd=${exec_start//%d/$creds}
[ "$cmd" != "$exec_start" ] || fail "the unit does not read its settings from the credentials folder"
uid=61999
mkdir -p "$r$creds" "$r$state/maps"
sed "s/^sv_port .*/sv_port $port/" "$r/etc/tarnwick/server.cfg" >"$r$creds/server.cfg"
chmod 0400 "$r$creds/server.cfg"
chown -R "$uid:$uid" "$r$creds" "$r$state"
chmod 0700 "$r$state"
mount --bind "$r/usr" "$r/usr" && mount -o remount,bind,ro "$r/usr"
mount --bind "$r/etc" "$r/etc" && mount -o remount,bind,ro "$r/etc"
# Runs the server with the settings file's map line replaced; its output in
# $work/server-NAME.log. Waits until it listens or ends.
serve() {
  local name=$1 map=$2 log=$work/server-$1.log
  chmod u+w "$r$creds/server.cfg"
  sed -i "s/^sv_map .*/sv_map $map/" "$r$creds/server.cfg"
  chmod 0400 "$r$creds/server.cfg"
  # Its output is "the journal", as systemd would tell it.
  : >"$log"
  local stream
  stream=$(stat -c '%d:%i' "$log")
  # shellcheck disable=SC2086
  chroot "$r" setpriv --reuid=$uid --regid=$uid --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin STATE_DIRECTORY=$state JOURNAL_STREAM=$stream \
    sh -c "cd $state && exec $cmd" >>"$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q 'server: listening' "$log" && return 0
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop() {
  kill -TERM $pid
  wait $pid
}
if serve bundled varlop1; then
  exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection to the server"
  exec 3>&-
  stop || fail "the server did not stop cleanly: exit $?"
  grep -q '\^' "$work/server-bundled.log" && fail "colour codes in the log"
  # The journal's form: each line once, with its priority, no stamp of ours.
  grep -qvE '^<[0-7]>' "$work/server-bundled.log" && fail "a log line without its priority"
  grep -qE '^<[0-7]>[0-9]{4}-[0-9]{2}-[0-9]{2} ' "$work/server-bundled.log" && fail "time stamps in the journal"
  [ "$(grep -c 'server: listening' "$work/server-bundled.log")" -eq 1 ] || fail "a line twice in the journal"
else
  fail "the server did not start from its unit's command line:"; cat "$work/server-bundled.log"
fi
# The operator's maps come after the bundled ones: an own map of its own
# name is served, an own map under a bundled name does not replace it.
cp "$r/usr/share/tarnwick/maps/varlop1.twm" "$r$state/maps/mine.twm"
echo "not a map" >"$r$state/maps/wxw1.twm"
chown "$uid:$uid" "$r$state"/maps/*
serve own mine || { fail "an operator's map is not served:"; cat "$work/server-own.log"; }
[ -n "${pid:-}" ] && kill -0 $pid 2>/dev/null && stop
serve shadowed wxw1 || { fail "an operator's map hid a bundled one:"; cat "$work/server-shadowed.log"; }
kill -0 $pid 2>/dev/null && stop
# Nothing written outside the state folder (the system is read-only, the
# working directory is the state folder).
umount "$r/usr" "$r/etc"

# A purge leaves nothing of the packages: no file, folder or state.
rm -rf "${r:?}$creds"
inroot dpkg --purge tarnwick tarnwick-server tarnwick-data >"$work/dpkg-purge.log" 2>&1 || {
  fail "dpkg --purge:"; cat "$work/dpkg-purge.log"
}
rm -f "$r/usr/sbin/policy-rc.d"
left=$(cd "$ov/upper" && find . -iname '*tarnwick*' | grep -v '^\./tmp/' || true)
[ -z "$left" ] || fail "left after purge: $left"
exit $failed
EOF
unshare -m --propagation private bash "$work/inroot.sh" "$work" "$port" "$version" || failed=1
echo "package test took $(($(date +%s) - t0)) s"
[ $failed -eq 0 ] && echo "PASS" || { echo "FAILED"; exit 1; }
