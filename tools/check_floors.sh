#!/usr/bin/env bash
# Checks that every folder of src/ includes only headers of its own floor or
# the floors below it. Floors, lowest first:
#   base, map, game, record, net, console,
#   then server, client, bot and master side by side (none includes another),
#   then platform (everything that calls SDL: the window and its drawing
#   space, the events and controllers, the sound, the keyboard's map, the
#   frame pacer; what the floors above do with them they hand it as
#   callbacks),
#   then render (the drawing), ui (the menus and the console's panel) and
#   shell (where the events go, the main loop and main), one above another.
# An include counts in any of its spellings: "folder/header.h", a path
# relative to the including file ("../folder/header.h") and
# <folder/header.h> when src/folder/header.h exists (<net/if.h> is the
# system's). A line 'src/<file> <folder>/<header>' in the allow-list below
# names a known upward include that is still being taken apart; base, map,
# game and record may have none. Exit status 0 when clean, 1 when an include
# goes up (or an allow-list entry is no longer needed), 2 on a folder with no
# floor.
#
#   bash tools/check_floors.sh             check, list the violations
#   bash tools/check_floors.sh -v          also list the allowed ones still there
#   bash tools/check_floors.sh --root DIR  check DIR/src instead of this tree's
#   bash tools/check_floors.sh --self-test check that an upward include in each
#                                          spelling is caught, on a copy of src/
set -u
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(dirname "$self")/..
verbose=0
selftest=0
while [ $# -gt 0 ]; do
  case $1 in
    -v) verbose=1 ;;
    --root) root=$2; shift ;;
    --self-test) selftest=1 ;;
    *) echo "check_floors: unknown argument '$1'"; exit 2 ;;
  esac
  shift
done
cd "$root" || exit 2

if [ $selftest -eq 1 ]; then
  tmp=$(mktemp -d) || exit 2
  trap 'rm -rf "$tmp"' EXIT
  fails=0
  if ! bash "$self" --root "$PWD" >/dev/null; then
    echo "check_floors self-test: the tree itself is not clean"
    fails=1
  fi
  # The map floor reaching up to the simulation, once in each spelling; and
  # a system header whose folder shares a floor's name, which is no fault.
  for form in '"game/game.h"' '"../game/game.h"' '"./../game/game.h"' '<game/game.h>' '  #  include <game/game.h>'; do
    rm -rf "$tmp/src" && cp -r src "$tmp/src" || exit 2
    case $form in '  #'*) line=$form ;; *) line="#include $form" ;; esac
    printf '%s\n' "$line" >> "$tmp/src/map/map.cpp"
    out=$(bash "$self" --root "$tmp")
    if [ $? -ne 1 ] || ! printf '%s' "$out" | grep -q "src/map/map.cpp includes game/game.h"; then
      echo "check_floors self-test: an upward '$line' was not caught"
      fails=1
    fi
  done
  rm -rf "$tmp/src" && cp -r src "$tmp/src" || exit 2
  printf '#include <net/if.h>\n#include <map>\n' >> "$tmp/src/base/log.cpp"
  if ! bash "$self" --root "$tmp" >/dev/null; then
    echo "check_floors self-test: a system header (<net/if.h>) was taken for the net floor's"
    fails=1
  fi
  [ $fails -eq 0 ] && echo "check_floors self-test: every spelling of an upward include is caught"
  exit $fails
fi

rank() {
  case $1 in
    base) echo 0 ;; map) echo 1 ;; game) echo 2 ;; record) echo 3 ;; net) echo 4 ;; console) echo 5 ;;
    server|client|bot|master) echo 6 ;;
    platform) echo 7 ;;
    render) echo 8 ;; ui) echo 9 ;; shell) echo 10 ;;
    *) echo -1 ;;
  esac
}

# The project header an include line names, as 'folder/header.h' under src/,
# or nothing when it names a header of the same folder or none of src/.
# $1 the including file (src/...), $2 q or a (quotes or angle brackets), $3 the path.
resolve() {
  local file=$1 kind=$2 path=$3 dir full
  if [ "$kind" = q ]; then
    case $path in
      ./*|../*|*/../*|*/./*)
        dir=$(dirname "$file")
        full=$(realpath -m --relative-to=src "$dir/$path")
        case $full in ../*) return ;; esac # outside src/ (tests, tools)
        printf '%s\n' "$full"
        return ;;
    esac
    case $path in */*) printf '%s\n' "$path" ;; esac
    return
  fi
  case $path in */*) [ -f "src/$path" ] && printf '%s\n' "$path" ;; esac
}

# Known upward includes of the upper floors, each to go away with the work
# on those folders.
allowed=$(cat <<'LIST'
LIST
)

status=0
seen=""
while IFS= read -r file; do
  rel=${file#src/}
  case $rel in */*) ;; *) continue ;; esac # a file directly in src/
  from=${rel%%/*}
  rf=$(rank "$from")
  if [ "$rf" -lt 0 ]; then
    echo "check_floors: $file: folder '$from' has no floor (add it to tools/check_floors.sh)"
    status=2
    continue
  fi
  while IFS=' ' read -r kind raw; do
    inc=$(resolve "$file" "$kind" "$raw")
    [ -z "$inc" ] && continue
    to=${inc%%/*}
    [ "$to" = "$inc" ] && continue # a header of the same folder without a path
    rt=$(rank "$to")
    [ "$rt" -lt 0 ] && continue    # not a folder of src/ (tests, tools)
    bad=0
    if [ "$rt" -gt "$rf" ]; then bad=1; fi
    if [ "$rt" -eq "$rf" ] && [ "$rf" -eq 6 ] && [ "$to" != "$from" ]; then bad=1; fi
    [ $bad -eq 0 ] && continue
    entry="$file $inc"
    if printf '%s\n' "$allowed" | grep -qxF "$entry" && [ "$rf" -gt 3 ]; then
      seen="$seen$entry"$'\n'
      [ $verbose -eq 1 ] && echo "allowed for now: $file includes $inc"
      continue
    fi
    shown=$inc
    if [ "$kind" = a ]; then shown="$inc (written <$raw>)"
    elif [ "$raw" != "$inc" ]; then shown="$inc (written \"$raw\")"; fi
    echo "check_floors: $file includes $shown: '$from' may not use '$to'"
    [ $status -eq 0 ] && status=1
  done < <(sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/q \1/p' \
                  -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/a \1/p' "$file")
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

# Entries that no longer match anything must leave the list, so it only shrinks.
while IFS= read -r entry; do
  [ -z "$entry" ] && continue
  if ! printf '%s' "$seen" | grep -qxF "$entry"; then
    echo "check_floors: allow-list entry no longer needed, remove it: $entry"
    [ $status -eq 0 ] && status=1
  fi
done <<< "$allowed"

[ $status -eq 0 ] && echo "check_floors: every include stays on its floor or below"
exit $status
