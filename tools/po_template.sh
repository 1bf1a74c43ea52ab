#!/usr/bin/env bash
# Writes the translations' template: every text the game shows that is
# marked with tr("...") or N_("...") in src/ and in the menu pictures'
# painter (tools/assets/menus.cpp). po/tarnwick.pot is its output, kept in
# the tree; the template test re-runs this and compares.
#
#   bash tools/po_template.sh                 rewrite po/tarnwick.pot
#   bash tools/po_template.sh FILE            write FILE instead
#   bash tools/po_template.sh --update        also merge po/*.po with it (msgmerge)
set -euo pipefail
cd "$(dirname "$0")/.."
out=po/tarnwick.pot
update=0
for a in "$@"; do
  case $a in
    --update) update=1 ;;
    *) out=$a ;;
  esac
done
files=$( (find src -name '*.cpp' -o -name '*.h'; echo tools/assets/menus.cpp) | LC_ALL=C sort)
# shellcheck disable=SC2086
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr --keyword=N_ --sort-output --no-location \
  --keyword=OWNED:3 --keyword=KEPT:3 --keyword=BUILTIN:3 --keyword=INT:7 --keyword=TEXT:5 --keyword=CLEAR:4 --keyword=LIST:5 \
  --no-wrap --package-name=tarnwick --msgid-bugs-address=https://github.com/tarnwick/tarnwick/issues \
  --omit-header -o "$out.tmp" $files
# The header, without a date: the file changes only when a text does.
{
  printf '# The texts of Tarnwick to translate. Made by tools/po_template.sh: do not edit.\n'
  printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
  cat "$out.tmp"
} >"$out"
rm -f "$out.tmp"
if [ $update -eq 1 ]; then
  for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-wrap --no-location --sort-output "$po" "$out"
  done
fi
