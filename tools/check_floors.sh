#!/usr/bin/env bash
# Checks that every folder of src/ includes only headers of its own floor or
# the floors below it. Floors, lowest first:
#   base, map, game, record, net, console,
#   then server, client, bot and master side by side (none includes another),
#   then render, ui and shell (shell holds the audio) on top.
# A line 'src/<file> <folder>/<header>' in the allow-list below names a
# known upward include that is still being taken apart; base, map, game and
# record may have none. Exit status 0 when clean, 1 when an include goes up
# (or an allow-list entry is no longer needed), 2 on a folder with no floor.
#
#   bash tools/check_floors.sh        check, list the violations
#   bash tools/check_floors.sh -v     also list the allowed ones still there
set -u
cd "$(dirname "$0")/.." || exit 2
verbose=0
[ "${1:-}" = "-v" ] && verbose=1

rank() {
  case $1 in
    base) echo 0 ;; map) echo 1 ;; game) echo 2 ;; record) echo 3 ;; net) echo 4 ;; console) echo 5 ;;
    server|client|bot|master) echo 6 ;;
    render|ui|shell) echo 7 ;;
    *) echo -1 ;;
  esac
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
  while IFS= read -r inc; do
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
    echo "check_floors: $file includes $inc: '$from' may not use '$to'"
    [ $status -eq 0 ] && status=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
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
