#!/bin/bash
# Checks that every target's link list names exactly the filum libraries its
# files include, and that every source file belongs to exactly one target.
#
# The targets are the filum_folder, filum_library and filum_program calls of
# the folders' CMakeLists.txt files (cmake/FilumFolder.cmake), each listing
# its files one by one. A header belongs to the library of the .cpp file of
# the same name; a header without one (constants, inline code) needs no
# link. A dialogs library links its own core library whatever it includes.
# With --print, prints each target's derived list instead. Exits 1 on any
# difference.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
folders=(platform core ui files image binary measure traits graphics report analysis app cli)
declare -A owner=()    # source file -> target
declare -A sources=()  # target -> its source files
declare -A links=()    # target -> its filum links, as listed
declare -A implied=()  # target -> a link it has by construction
targets=()
bad=0

# one target: TARGET, its folder, the files and links of one keyword pair
addTarget() {  # TARGET FOLDER "FILES" "LINKS"
  local target="$1" folder="$2" file
  targets+=("$target")
  sources[$target]=""
  for file in $3; do
    file="$folder/$file"
    if [ -n "${owner[$file]+x}" ]; then echo "$file: in ${owner[$file]} and $target"; bad=1; fi
    owner[$file]="$target"
    sources[$target]+=" $file"
  done
  links[$target]="$(printf '%s\n' $4 | grep '^filum_' | sort -u | tr '\n' ' ' || true)"
}

# the words of one keyword of a call, up to the next keyword
words() {  # KEYWORD "CALL WORDS"
  printf '%s\n' $2 | awk -v k="$1" '
    /^(SOURCES|LINKS|DIALOGS|DIALOG_LINKS)$/ { on = ($0 == k); next }
    on { print }'
}

for folder in "${folders[@]}"; do
  list="$folder/CMakeLists.txt"
  [ -f "$list" ] || continue
  text="$(sed 's/#.*//' "$list" | tr '\n' ' ')"
  while IFS= read -r call; do
    [ -n "$call" ] || continue
    kind="${call%%(*}"; body="${call#*(}"; body="${body%)}"
    name="$(printf '%s\n' $body | head -1)"
    if [ "$kind" = filum_folder ]; then
      addTarget "filum_$name" "$folder" "$(words SOURCES "$body")" "$(words LINKS "$body")"
      dialogs="$(words DIALOGS "$body")"
      if [ -n "$dialogs" ]; then
        addTarget "filum_${name}_dialogs" "$folder" "$dialogs" "$(words DIALOG_LINKS "$body")"
        implied["filum_${name}_dialogs"]="filum_$name"
      fi
    else
      addTarget "$name" "$folder" "$(words SOURCES "$body")" "$(words LINKS "$body")"
    fi
  done < <(grep -oE 'filum_(folder|library|program)\([^)]*\)' <<<"$text" || true)
done

# every source file of the program folders is in a target
while IFS= read -r -d '' file; do
  [ -n "${owner[$file]+x}" ] || { echo "$file: in no target's file list"; bad=1; }
done < <(find "${folders[@]}" -name '*.cpp' -print0 2>/dev/null)

# one target's links: the libraries it needs against those listed, or with
# --print the ones it needs
compareLinks() {  # TARGET "NEEDED" "LISTED" [--print]
  local derived
  derived="$(printf '%s\n' $2 | grep . | sort -u | tr '\n' ' ' || true)"
  if [ "${4:-}" = --print ]; then
    echo "$1: $derived"
  elif [ "$derived" != "$3" ]; then
    echo "$1 links: ${3:-(none)}; its files include: ${derived:-(none)}"
    bad=1
  fi
}

for target in "${targets[@]}"; do
  need=""
  for file in ${sources[$target]}; do
    # a library's headers are its own: what they include, it needs
    scanned=("$file"); [ -f "${file%.cpp}.h" ] && scanned+=("${file%.cpp}.h")
    while IFS= read -r header; do
      cpp="${header%.h}.cpp"
      [ -n "${owner[$cpp]+x}" ] || continue
      lib="${owner[$cpp]}"
      [ "$lib" = "$target" ] || [ "$lib" = "${implied[$target]:-}" ] || need+=" $lib"
    done < <(grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+\.h"' "${scanned[@]}" | sed -E 's/.*"(.*)"/\1/')
  done
  compareLinks "$target" "$need" "${links[$target]}" "${1:-}"
done
# The test programs, tests/FOLDER/*.cpp -> test_FOLDER, link the list
# test_links_FOLDER of tests/CMakeLists.txt: exactly the libraries their
# files include, and the test headers they include (tests/support/ and the
# fixtures of other folders, which have no library of their own).
testLists="$(sed 's/#.*//' tests/CMakeLists.txt | tr '\n' ' ' | grep -oE 'set\(test_links_[a-z]+[^)]*\)' || true)"
for folder in "${folders[@]}"; do
  compgen -G "tests/$folder/*.cpp" >/dev/null || continue
  listed="$(grep -oE "set\(test_links_$folder [^)]*\)" <<<"$testLists" | sed -E 's/^set\(test_links_[a-z]+ //; s/\)$//' || true)"
  listed="$(printf '%s\n' $listed | grep '^filum_' | sort -u | tr '\n' ' ' || true)"
  scanned=(tests/"$folder"/*.cpp)
  compgen -G "tests/$folder/*.h" >/dev/null && scanned+=(tests/"$folder"/*.h)
  # the test headers they include, and the ones those include
  declare -A seen=()
  for file in "${scanned[@]}"; do seen[$file]=1; done
  queue=("${scanned[@]}")
  while [ "${#queue[@]}" -gt 0 ]; do
    file="${queue[0]}"; queue=("${queue[@]:1}")
    while IFS= read -r header; do
      [ -f "$header" ] && [ -z "${seen[$header]+x}" ] || continue
      seen[$header]=1; scanned+=("$header"); queue+=("$header")
    done < <(grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"tests/[^"]+\.h"' "$file" | sed -E 's/.*"(.*)"/\1/')
  done
  unset seen
  need=""
  while IFS= read -r header; do
    cpp="${header%.h}.cpp"
    [ -n "${owner[$cpp]+x}" ] && need+=" ${owner[$cpp]}"
  done < <(grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+\.h"' "${scanned[@]}" | sed -E 's/.*"(.*)"/\1/')
  compareLinks "test_$folder" "$need" "$listed" "${1:-}"
done
if [ "$bad" = 0 ] && [ "${1:-}" != --print ]; then echo "links: every link list names exactly what its files include"; fi
exit "$bad"
