#!/usr/bin/env bash
# Remakes doc/screenshots/ (the pictures the AppStream file shows) from the
# game itself: a battle drawn by the scene test and the main menu from the
# window test, which runs the real program. Needs a configured and built
# tree with the tests (default build/plain) and a display (Xvfb is fine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/plain}" && pwd)
(cd "$build" && ctest -R '^(it_render_scene_test|it_window_test)$' --output-on-failure >/dev/null)
mkdir -p "$root/doc/screenshots"
# -strip: no time stamps or other metadata in the files.
convert "$build/tests/render_action_1280x720.bmp" -strip PNG24:"$root/doc/screenshots/game.png"
convert "$build/window_menu.png" -strip PNG24:"$root/doc/screenshots/menu.png"
echo "doc/screenshots/game.png and menu.png written."
