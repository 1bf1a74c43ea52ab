#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need; does nothing when they are present.
set -euo pipefail
pkgs=(build-essential cmake pkg-config git
      libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev fonts-droid-fallback libgl-dev libglu1-mesa-dev
      libsdl2-image-dev zlib1g-dev
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth xdotool x11-xkb-utils imagemagick libgl1-mesa-dri iproute2 openbox
      fonts-dejavu-core libfreetype-dev
      gettext
      dpkg-dev file appstream desktop-file-utils debhelper fakeroot lintian
      weston
      nginx-light curl jq libcurl4-openssl-dev
      libminiupnpc-dev libnatpmp-dev miniupnpd nftables)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages and no sudo: run this script as root, or install them: ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
# sudo drops the environment, so the non-interactive front end goes on the command.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
