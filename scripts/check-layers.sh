#!/bin/bash
# Checks that every #include "folder/..." runs downward through the layers:
#
#   platform -> core -> ui -> files -> image binary measure -> traits
#            -> graphics report -> analysis -> app cli
#
# and then (scripts/check-links.sh) that every target's link list names
# exactly the libraries its files include.
#
# A source file may include its own folder and any lower layer, never a
# sibling of its own layer (image, binary and measure know nothing of each
# other, nor do graphics and report) nor a higher one. tests/NAME follows
# NAME's rank and may also use the test helpers of its own or lower ranks
# and tests/support; bench/ may include anything. Prints each offending line and exits 1 when any.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
declare -A rank=([platform]=0 [core]=1 [ui]=2 [files]=3 [image]=4 [binary]=4 [measure]=4
                 [traits]=5 [graphics]=6 [report]=6 [analysis]=7 [app]=8 [cli]=8)
bad=0
while IFS= read -r -d '' file; do
  top="${file%%/*}"
  if [ "$top" = tests ]; then
    rest="${file#tests/}"; folder="${rest%%/*}"; testing=1
  else
    folder="$top"; testing=0
  fi
  [ -n "${rank[$folder]+x}" ] || continue
  mine=${rank[$folder]}
  while IFS= read -r line; do
    target="${line#*\"}"; target="${target%%\"*}"
    tfolder="${target%%/*}"
    if [ "$tfolder" = tests ]; then
      [ "$testing" = 1 ] || { echo "$file: $line (a program includes a test file)"; bad=1; continue; }
      tsub="${target#tests/}"; tsub="${tsub%%/*}"
      [ "$tsub" = support ] && continue
      [ -n "${rank[$tsub]+x}" ] && [ "${rank[$tsub]}" -le "$mine" ] && continue
      echo "$file: $line (test helpers of a higher layer)"; bad=1; continue
    fi
    [ -n "${rank[$tfolder]+x}" ] || continue
    [ "$tfolder" = "$folder" ] && continue
    if [ "${rank[$tfolder]}" -ge "$mine" ]; then
      echo "$file: $line ($folder must not include $tfolder)"; bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
done < <(find platform core ui files image binary measure traits graphics report analysis app cli tests \
           -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)
if [ "$bad" = 0 ]; then echo "layers: every include runs downward"; fi
bash "$root/scripts/check-links.sh" || bad=1
exit "$bad"
