#!/bin/bash
# Drives the real filum in tmux at 80 x 25 from choosing images to their
# summaries, and checks that its output files equal filum-batch's for the
# same settings, byte for byte:
#   1. one image: File, Threshold, Analyze with the output options (summary,
#      per-object file, binary TIFF), graphics given up in the Graphics Error
#      box, the summary on the screen;
#   2. a pattern of three images as a batch: one dialog, three analyses;
#   3. the browser with two files marked;
#   4. a file that is no TIFF (raw grey bytes), described in the image
#      information dialog and measured as the same image stored as a TIFF;
#   5. the root traits turned on in Preferences, one image with the
#      per-object CSV, the per-image CSV and the overlay folder named: those
#      files too, and the traits and their bar chart on the screen;
# then Alt-X, after which the terminal must be as it was.
# Arguments: BUILD_DIR SOURCE_DIR.
set -u
build="$(cd "${1:?usage: tui_analysis_tmux.sh BUILD_DIR SOURCE_DIR}" && pwd)"
source_dir="$(cd "${2:?usage: tui_analysis_tmux.sh BUILD_DIR SOURCE_DIR}" && pwd)"

for tool in tmux convert pnmtotiff; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: the terminal analysis test is skipped"
    exit 0
  fi
done
program="$build/bin/filum"
batch="$build/bin/filum-batch"
for p in "$program" "$batch"; do
  [ -x "$p" ] || { echo "FAIL: $p was not built"; exit 1; }
done

work="$(mktemp -d /tmp/filum-tui-XXXXXX)"
source "$source_dir/tests/support/tmux.sh"
# KEEP_WORK=1 keeps the scans and files of the run, for a look afterwards
[ -n "${KEEP_WORK:-}" ] && trap "tm kill-server >/dev/null 2>&1" EXIT

# the scans: three samples in scans/ (where the program starts), a batch
# directory of three, a raw file and the same image as a TIFF without
# resolution (so that both are measured in pixels). A relative output name
# goes into the directory of the images chosen.
cp "$program" "$work/filum"
mkdir -p "$work/scans" "$work/batch" "$work/rawdir" "$work/tiffdir" "$work/expected"
cp "$source_dir"/samples/roots-grey8.tif "$source_dir"/samples/roots-mm.tif "$source_dir"/samples/roots-strips.tif "$work/scans/"
cp "$work/scans/roots-grey8.tif" "$work/batch/a.tif"
cp "$work/scans/roots-mm.tif" "$work/batch/b.tif"
cp "$work/scans/roots-strips.tif" "$work/batch/c.tif"
convert "$work/scans/roots-grey8.tif" -depth 8 gray:"$work/rawdir/grey.tif"
convert "$work/scans/roots-grey8.tif" -depth 8 pgm:- | pnmtotiff >"$work/tiffdir/grey.tif" 2>/dev/null

key() { tm send-keys -t tui "$@"; sleep 0.15; }
# empties the field being edited: Home, then Delete more often than the
# longest path here has characters (a Delete at the end does nothing, where
# a refused Backspace would beep)
clear_field() {
  local i
  tm send-keys -t tui Home
  for i in $(seq 1 70); do tm send-keys -t tui DC; done
  sleep 0.2
}
# File with a typed pattern: the field, then the OK box
choose_pattern() {
  key f
  expect_screen 'Image File Name\(s\)' "F did not open the file name dialog"
  clear_field
  key "$1" Enter   # leaves the field: Browse... is next
  key Tab          # the OK box
  key Enter
  expect_gone 'Image File Name\(s\)' "the file name dialog did not close for $1"
}
# In Analysis Information: Output Options with the two text files (and a
# binary TIFF, a per-object CSV, a per-image CSV and an overlay folder when
# given: '' for none), then OK in both dialogs.
output_options() {
  expect_screen 'Analysis Information' "the Analysis Information dialog did not appear"
  key Tab Tab Tab Enter
  expect_screen '═ Output Options ═' "Output Options did not open"
  clear_field; key "$1" Enter
  clear_field; key "$2" Enter
  key Enter Enter  # the two column toggles, as they are
  clear_field
  if [ -n "${3:-}" ]; then key "$3"; fi
  key Enter
  # the per-object CSV, the per-image CSV and the overlay folder, when given
  local field
  for field in "${4:-}" "${5:-}" "${6:-}"; do
    clear_field
    if [ -n "$field" ]; then key "$field"; fi
    key Enter
  done
  key Enter        # the OK box
  expect_gone '═ Output Options ═' "Output Options did not close"
  key Enter
  expect_gone 'Analysis Information' "Analysis Information did not close"
}
# filum-batch with the settings of the interactive run
batch_run() {  # NAME DIR IMAGES... (outputs expected/NAME-sum.txt, -obj.txt)
  local name="$1" dir="$2"; shift 2
  (cd "$work/$dir" && "$batch" --quiet --jobs 1 --settings /dev/null --lower 0 --upper 140 --op none \
     --min-area 0.01 --min-ratio 3 --summary "$work/expected/$name-sum.txt" --objects "$work/expected/$name-obj.txt" \
     "$@" >/dev/null 2>"$work/expected/$name.err") || fail "filum-batch failed for $name: $(cat "$work/expected/$name.err")"
}
same_files() {  # NAME DIR: the interactive run's DIR/NAME-sum.txt and -obj.txt against filum-batch's
  local f
  for f in sum obj; do
    if [ ! -s "$work/$2/$1-$f.txt" ]; then
      fail "the interactive run wrote no $2/$1-$f.txt"
    elif ! cmp -s "$work/$2/$1-$f.txt" "$work/expected/$1-$f.txt"; then
      fail "$1-$f.txt differs from filum-batch's: $(diff "$work/$2/$1-$f.txt" "$work/expected/$1-$f.txt" | head -5)"
    fi
  done
}

start_shell
tm send-keys -t tui "cd $work/scans; stty -g > $work/stty.before; clear" Enter
wait_for '^prompt\$ ?$' || fail "no clean prompt before the start"
tm send-keys -t tui "../filum" Enter
expect_screen 'File +Threshold +Binary +Analyze +Preferences +Quit' "the menu bar did not appear"

# ---- the thresholds first (no image yet: the text dialog) ----
key t
expect_screen 'Threshold Information' "T did not open the threshold dialog"
expect_screen 'Upper Threshold \(0\.\.255\): 200' "the upper threshold did not start at 200"
expect_screen 'Lower Threshold \(0\.\.255\): 55' "the lower threshold did not start at 55"
clear_field; key 140 Enter
clear_field; key 0 Enter
key Tab Enter  # past the Otsu button, OK
expect_gone 'Threshold Information' "the threshold dialog did not close"

# ---- 1. one image, with a binary TIFF; graphics given up ----
choose_pattern roots-grey8.tif
has_colour 1 47 && colours | sed -n 1p | grep -q $'\e\\[47m Threshold' || fail "Threshold is not the next item after File"
key a
output_options one-sum.txt one-obj.txt one-bin.tif
expect_screen 'Graphics Error' "no Graphics Error box without a display"
key Enter
expect_gone 'Graphics Error' "Enter did not give graphics up"
expect_screen '^  roots-grey8\.tif:' "the summary of roots-grey8.tif is not at column 3 of row 4"
expect_screen 'Number of objects = +4$' "the summary does not show 4 objects"
screen | sed -n 4p | grep -q '^  roots-grey8\.tif:$' || fail "the summary does not start at row 4"
batch_run one scans --tiff "$work/expected/one-bin.tif" roots-grey8.tif
same_files one scans
cmp -s "$work/scans/one-bin.tif" "$work/expected/one-bin.tif" || fail "the binary TIFF differs from filum-batch's"

# ---- 2. a pattern of three images: one dialog, three analyses ----
choose_pattern '../batch/*.tif'
output_options three-sum.txt three-obj.txt
wait_tenths=200 expect_screen '^  c\.tif:' "the batch did not end with the summary of c.tif"
expect_gone 'Analysis Information' "the batch asked again"
batch_run three batch a.tif b.tif c.tif
same_files three batch

# ---- 3. the browser, two files marked ----
key f
expect_screen 'Image File Name\(s\)' "F did not open the file name dialog"
clear_field
key '*.tif' Enter  # Browse... is next
key Enter
expect_screen ' Browse ' "the browser did not open"
expect_screen '<space>: select' "the browser's help box is missing"
key Down Down Space  # after ".." and one-bin.tif (written in part 1): roots-grey8.tif
key Down Space       # roots-mm.tif
expect_screen '► roots-gr' "roots-grey8.tif shows no mark"
expect_screen '► roots-mm' "roots-mm.tif shows no mark"
key Enter
expect_screen 'roots-grey8\.tif;roots-mm\.tif' "the marked files are not in the field"
key Enter            # the OK box
output_options two-sum.txt two-obj.txt
wait_tenths=200 expect_screen '^  roots-mm\.tif:' "the two marked files did not end with the summary of roots-mm.tif"
batch_run two scans roots-grey8.tif roots-mm.tif
same_files two scans

# ---- 4. a raw file described in the information dialog ----
choose_pattern ../rawdir/grey.tif
expect_screen 'Image File Information' "a file that is no TIFF did not open the information dialog"
for value in 300 400 0 8; do clear_field; key "$value" Enter; done
expect_screen 'bits/pixel \(1, 4, 8, or 24\): +8 ' "the depth was not taken"
# Positive (0=black), as the TIFF is stored; a file that is no TIFF keeps
# the polarity of the image read before it
if screen | grep -q 'Negative (0=white)?  Negative'; then key Space; fi
expect_screen 'Negative \(0=white\)\?  Positive' "the polarity toggle did not turn to Positive"
key Enter Enter Enter  # the colour toggle, the OK box, OK
expect_gone 'Image File Information' "the information dialog did not close"
key a
output_options raw-sum.txt raw-obj.txt
expect_screen '^  grey\.tif:' "the raw image's summary did not appear"
expect_screen 'pixels per pixel' "the raw image is not measured in pixels"
batch_run raw tiffdir grey.tif
same_files raw rawdir

# ---- 5. the root traits on, with the per-object CSV, the per-image CSV and
# the overlay: the same bytes as filum-batch's with the same settings ----
key p
expect_screen 'Root traits \(skeleton, tips, diameters\) +OFF' "Preferences shows no Root traits toggle"
key Down Down Down Space
expect_screen 'Root traits \(skeleton, tips, diameters\) +ON' "Space did not turn the root traits on"
expect_screen 'Diameter classes: +0\.25mm,0\.5mm,1mm,2mm' "the diameter classes are not shown"
key Tab Tab Tab Tab Tab Enter  # past the classes, the diameter, the pruning and the save button; OK
expect_gone 'Root traits' "Preferences did not close"
choose_pattern roots-grey8.tif
key a
output_options trait-sum.txt trait-obj.txt '' trait.csv trait-images.csv ov
wait_tenths=200 expect_screen 'Skeleton length [0-9.]+ cm, [0-9]+ tips, [0-9]+ branch points' "the summary shows no root traits"
expect_screen 'below_0\.25mm +[0-9.]+ █' "the summary shows no bar of the length by class"
(cd "$work/scans" && "$batch" --quiet --jobs 1 --settings /dev/null --lower 0 --upper 140 --op none \
   --min-area 0.01 --min-ratio 3 --traits --summary "$work/expected/trait-sum.txt" \
   --objects "$work/expected/trait-obj.txt" --csv "$work/expected/trait.csv" \
   --images-csv "$work/expected/trait-images.csv" --overlay "$work/expected/ov" "$work/scans/roots-grey8.tif" \
   >/dev/null 2>"$work/expected/trait.err") || fail "filum-batch failed for the traits: $(cat "$work/expected/trait.err")"
same_files trait scans
for f in trait.csv trait-images.csv ov/roots-grey8-overlay.png; do
  if [ ! -s "$work/scans/$f" ]; then
    fail "the interactive run wrote no $f"
  elif ! cmp -s "$work/scans/$f" "$work/expected/$f"; then
    fail "$f differs from filum-batch's: $(diff "$work/scans/$f" "$work/expected/$f" | head -5)"
  fi
done
grep -q 'skeleton_length' "$work/scans/trait.csv" || fail "the CSV file has no traits' columns"

# ---- Alt-X: the terminal as it was ----
key M-x
wait_for '^prompt\$ ?$' || fail "Alt-X did not give the shell prompt back on a clean line"
[ "$(tm display-message -p -t tui '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on"
tm send-keys -t tui "stty -g > $work/stty.after" Enter
for i in $(seq 1 100); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
cmp -s "$work/stty.before" "$work/stty.after" || fail "stty settings changed"

finish "filum's analyses in tmux"
