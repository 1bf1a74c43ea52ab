#!/usr/bin/env bash
# Builds the Debian packages tarnwick, tarnwick-data and tarnwick-server
# from the working tree into build/pkg/ (or the folder given):
#   bash tools/package.sh [OUTDIR]
# The sources are copied below OUTDIR first: dpkg-buildpackage writes its
# results beside the source folder, and the working tree stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/pkg}")
version=$(dpkg-parsechangelog -S Version)
src=$out/tarnwick-$version
mkdir -p "$out"
rm -rf "$src" "$out"/tarnwick*_"$version"_*.deb "$out"/tarnwick*_"$version"_*.{changes,buildinfo,ddeb}
mkdir -p "$src"
# Only what git knows of (tracked files, and new ones not ignored): no build
# folders, no local settings. Outside a git checkout (a source tarball):
# everything but build/.
if files=$(git ls-files -z --cached --others --exclude-standard 2>/dev/null | tr '\0' '\n'); then
  while IFS= read -r f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done <<<"$files" | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$src"
fi
jobs=${JOBS:-$(nproc)}
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc --no-sign >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$src"
ls "$out"/*.deb
