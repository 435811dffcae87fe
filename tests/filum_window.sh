#!/bin/bash
# Drives the real filum in tmux at 80 x 25 with its graphics window on a
# virtual X display (Xvfb): File opens the sample scan, Threshold shows it
# highlighted in the window, the upper threshold is moved by keys typed in
# the terminal and the lower one by keys typed into the window, and the
# window's screenshot is checked pixel by pixel against the image, the
# histogram and the legend computed here from the scan (ImageMagick reads
# it); then Analyze, with the pause on, draws the objects in the window and
# that screenshot is checked against the thresholded scan; with the root
# traits turned on in Preferences a second analysis draws the skeleton,
# whose colour's pixels are counted. The screenshots are kept in
# BUILD/artifacts. Arguments: BUILD_DIR SOURCE_DIR.
set -u
build="${1:?usage: filum_window.sh BUILD_DIR SOURCE_DIR}"
source_dir="${2:?usage: filum_window.sh BUILD_DIR SOURCE_DIR}"
for tool in tmux Xvfb xdotool xwininfo import convert compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
program="$build/bin/filum"
[ -x "$program" ] || { echo "FAIL: $program was not built"; exit 1; }
nm -C "$program" | grep -q 'sdlGraphicsBackend' || { echo "skipped: filum was built without SDL2"; exit 77; }

work="$(mktemp -d /tmp/filum-window-XXXXXX)"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
cp "$program" "$work/filum"
cp "$source_dir/samples/roots-grey8.tif" "$work/scan.tif"
# the settings file beside the program gives the thresholds 55 to 200 (with
# none, the first use would start from the scan's Otsu split); line 1 holds
# the defaults' raw bytes, graphics on
printf '\x00\x00\x01\x01\x01\x01\x03\x00\r\n   0.01000\r\n   3.00000\r\n200\r\n 55\r\n' >"$work/config.vok"
source "$(dirname "$0")/support/tmux.sh"

# Xvfb picks a free display itself and writes its number once it listens
# (tests of other checkouts may run at the same time); -noreset, since a
# server that resets when its last client leaves refuses the next one for a
# moment, and filum is started twice
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# the shell of tmux.sh's start_shell, with the display
mkdir -p "$work/xdg" "$work/home"
tm new-session -d -x 80 -y 25 -s tui \
  "env -i HOME=$work/home PATH=/usr/bin:/bin TERM=xterm-256color DISPLAY=$DISPLAY XDG_CONFIG_HOME=$work/xdg PS1='prompt\$ ' bash --norc --noprofile -i"
tm set-option -t tui status off >/dev/null
expect_screen '^prompt\$' "the shell did not start"

# ---- the scan and the colours the display gives its levels ----
# the scan's values, one row a line
convert "$work/scan.tif" -compress none pgm:- | tail -n +4 | tr -s ' \n' '\n' | grep -v '^$' >"$work/values"
width=400
height=300
lower=60   # the settings file's 55 and 200, moved by 5 and by 10 below
upper=190
# colour of display level v, as "r,g,b" in 8 bits: white when selected,
# else the spectrum palette
palette_awk='
function ramp(k, d) { return int(log(1 + 1.718281828459 * k / d) * 63 + 0.5) }
function wide(c) { return c * 4 + int(c / 16) }
function colour(v,   r, g, b) {
  if (v >= LOWER && v <= UPPER) return "255,255,255"
  if (v == 0) { r = 0; g = 0; b = 0 }
  else if (v <= 49) { r = ramp(49 - v, 48); g = 0; b = 63 }
  else if (v <= 99) { r = 0; g = ramp(v - 50, 49); b = 63 }
  else if (v <= 149) { r = 0; g = 63; b = ramp(149 - v, 49) }
  else if (v <= 199) { r = ramp(v - 150, 49); g = 63; b = 0 }
  else if (v <= 254) { r = 63; g = ramp(254 - v, 54); b = 0 }
  else { r = 63; g = 63; b = 63 }
  return wide(r) "," wide(g) "," wide(b)
}
function level(v) { return v == 0 ? 1 : (v == 255 ? 254 : v) }'
# the pixels of an expected list ("x y r,g,b" lines) that a shown list has
# in another colour, as "x_y expected shown"; expectSame EXPECTED SHOWN WHAT
differing() { join -j 1 <(awk '{ print $1 "_" $2, $3 }' "$1" | sort) <(awk '{ print $1 "_" $2, $3 }' "$2" | sort) | awk '$2 != $3'; }
expectSame() {
  local bad
  bad="$(differing "$1" "$2")"
  [ -z "$bad" ] || fail "$(echo "$bad" | wc -l) $3 differ, e.g. $(echo "$bad" | head -4 | tr '\n' ' ')"
}
# a screenshot's pixels as "x y r,g,b" lines
pixels() { convert "$1" -crop "$2" +repage txt:- | awk -F'[,:() ]+' 'NR > 1 { print $1, $2, $3 "," $4 "," $5 }'; }

# the window's id once it exists, and a screenshot when pixel (x, y) has
# the colour given: shotWhen SHOT X Y COLOUR
window=""
px() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:; }
shotWhen() {
  for _ in $(seq 150); do
    [ -n "$window" ] || window="$(xwininfo -root -tree 2>/dev/null | awk '/"filum"/ { print $1; exit }')"
    if [ -n "$window" ] && import -window "$window" "$1" 2>/dev/null && [ "$(px "$1" "$2" "$3")" = "$4" ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the window never showed $4 at ($2, $3)"
  return 1
}
# a screenshot taken again until two in a row are the same: the drawing is done
stableShot() {
  for _ in $(seq 50); do
    import -window "$window" "$1" 2>/dev/null
    sleep 0.3
    import -window "$window" "$work/again.png" 2>/dev/null
    [ "$(compare -metric AE "$1" "$work/again.png" null: 2>&1)" = 0 ] && return 0
  done
  fail "the window never stopped changing"
}
mapped() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# filum started from the shell, and File given the scan
startWithScan() {
  tm send-keys -t tui "clear; cd $work && ./filum" Enter
  expect_screen 'File +Threshold +Binary' "the menu bar did not appear"
  tm send-keys -t tui f
  expect_screen 'Image File Name \(Wildcards OK\)' "F did not open the file dialog"
  tm send-keys -t tui End
  for _ in $(seq 60); do tm send-keys -t tui BSpace; done
  tm send-keys -t tui "$work/scan.tif" Enter Tab Enter
  expect_gone 'Image File Name' "the scan was not accepted"
}

# ---- File: the scan ----
startWithScan

# ---- Threshold: the highlighting in the window ----
tm send-keys -t tui t
shot="$artifacts/filum-highlight.png"
# keys typed while the image is drawn only beep: wait for the histogram,
# drawn after the image, its longest bar (the commonest level) first
longest="$(awk -v LOWER=55 -v UPPER=200 "$palette_awk"'
  { n[level($1)]++ }
  END { for (v in n) if (best == "" || n[v] > n[best]) best = v; best += 0; print 421 - best, colour(best) }' "$work/values")"
shotWhen "$shot" 770 ${longest% *} ${longest#* } || finish "filum's graphics window"
# the upper threshold 10 down from the terminal, the lower one 5 up from the window
tm send-keys -t tui Down Down Down Down Down Down Down Down Down Down
xdotool windowfocus --sync "$window" key --delay 20 Left Left Left Left Left
# a pixel of value 190 (the new upper) is white once every key is taken
probe="$(awk -v W=$width '$1 == 190 { i = NR - 1; print (i % W) + 3, int(i / W) + 3; exit }' "$work/values")"
shotWhen "$shot" ${probe% *} ${probe#* } 255,255,255
stableShot "$shot"

# the image, 1:1 from (3, 3) for its first pixel
awk -v W=$width -v LOWER=$lower -v UPPER=$upper "$palette_awk"'
  { i = NR - 1; print (i % W) + 3, int(i / W) + 3, colour(level($1)) }' "$work/values" >"$work/image.expected"
pixels "$shot" "${width}x${height}+3+3" | awk '{ print $1 + 3, $2 + 3, $3 }' >"$work/image.shown"
expectSame "$work/image.expected" "$work/image.shown" "image pixels (against the scan's highlighted levels)"

# histogram (x 757 to 896, rows 167 to 420: level v on row 421 - v, a bar
# of count * 128 div the largest count, at least 1, ending at x = 896) and
# legend (x 900 to 940)
awk -v LOWER=$lower -v UPPER=$upper "$palette_awk"'
  { n[level($1)]++ }
  END {
    max = 1; for (v = 1; v <= 254; v++) if (n[v] > max) max = n[v]
    for (v = 1; v <= 254; v++) {
      c = int(n[v] * 128 / max); if (c == 0 && n[v] > 0) c = 1
      for (x = 757; x <= 940; x++) {
        if (x >= 900) e = colour(v); else if (x > 896) e = "0,0,0"; else if (x >= 896 - c + 1 - (c > 0)) e = colour(v); else e = "0,0,0"
        print x, 421 - v, e
      }
    }
  }' "$work/values" >"$work/panel.expected"
pixels "$shot" "184x254+757+167" | awk '{ print $1 + 757, $2 + 167, $3 }' >"$work/panel.shown"
expectSame "$work/panel.expected" "$work/panel.shown" "histogram and legend pixels"

# the window made half as large: the screen is scaled into it
xdotool windowsize --sync "$window" 512 384
shotWhen "$artifacts/filum-highlight-half.png" 375 50 255,255,255
xdotool windowsize --sync "$window" 1024 768

tm send-keys -t tui Enter
sleep 0.5
mapped && fail "the window is still shown after the threshold display"
expect_screen 'File +Threshold +Binary' "the menu bar was not drawn again"

# ---- Analyze, with the pause: the objects drawn ----
tm send-keys -t tui a
expect_screen 'Pause between images until key pressed: +OFF' "A did not open the analysis dialog"
tm send-keys -t tui Space
expect_screen 'Pause between images until key pressed: +ON' "Space did not set the pause"
tm send-keys -t tui Up Enter  # up to OK, accepted
shot="$artifacts/filum-analysis.png"
shotWhen "$shot" 3 3 255,255,255  # the white image area
stableShot "$shot"  # every line drawn: the pause waits for its key
# each pixel (x, y) from 1 is the block (2x, 2y) to (2x + 2, 2y + 2); its
# pixel (2x + 1, 2y + 1) is no other block's: black for an object pixel
# (lower <= value <= upper), white for the background
awk -v W=$width -v LOWER=$lower -v UPPER=$upper '
  { i = NR - 1; x = (i % W) + 1; y = int(i / W) + 1
    print 2 * x + 1, 2 * y + 1, ($1 >= LOWER && $1 <= UPPER) ? "0,0,0" : "255,255,255" }' "$work/values" |
  awk '$1 < 1024 && $2 < 768' >"$work/objects.expected"
pixels "$shot" "1024x768+0+0" | awk '$1 % 2 == 1 && $2 % 2 == 1' >"$work/objects.shown"
expectSame "$work/objects.expected" "$work/objects.shown" "drawn pixels (against the thresholded scan)"
objects=$(awk -v LOWER=$lower -v UPPER=$upper '$1 >= LOWER && $1 <= UPPER' "$work/values" | wc -l)
[ "$objects" -gt 1000 ] || fail "only $objects object pixels: the thresholds select too little to test"
tm send-keys -t tui Space  # the pause's key
expect_screen 'Number of objects|objects' "the summary did not appear"
sleep 0.3
mapped && fail "the window is still shown with the summary"

# ---- the root traits on: the skeleton drawn over the objects ----
tm send-keys -t tui p
expect_screen 'Root traits \(skeleton, tips, diameters\) +OFF' "Preferences shows no Root traits toggle"
tm send-keys -t tui Down Down Down Space
expect_screen 'Root traits \(skeleton, tips, diameters\) +ON' "Space did not turn the root traits on"
tm send-keys -t tui Tab Tab Tab Tab Tab Enter  # past the traits' fields and the save button; OK
expect_gone 'Root traits' "Preferences did not close"
tm send-keys -t tui f
expect_screen 'Image File Name \(Wildcards OK\)' "F did not open the file dialog"
tm send-keys -t tui Enter Tab Enter  # the scan's name is still in the field
expect_gone 'Image File Name' "the scan was not accepted again"
tm send-keys -t tui a
expect_screen 'Pause between images until key pressed: +ON' "A did not open the analysis dialog with the pause on"
tm send-keys -t tui Up Enter
shot="$artifacts/filum-skeleton.png"
window=""
shotWhen "$shot" 3 3 255,255,255
stableShot "$shot"
# the overlay's colours as the 6-bit registers show them: the objects in
# (0, 114, 178) blue, the skeleton black over them, (240, 228, 66) yellow
# for the tips
wide() { echo $(( $1 / 4 * 4 + $1 / 64 )); }
objectColour="$(wide 0),$(wide 114),$(wide 178)"
tipColour="$(wide 240),$(wide 228),$(wide 66)"
# the image area: 400 x 300 pixels drawn at 2 x 2 from (2, 2)
pixels "$shot" "800x600+2+2" >"$work/skeleton.shown"
skeletonPixels=$(grep -c " 0,0,0\$" "$work/skeleton.shown")
objectPixels=$(grep -c " $objectColour\$" "$work/skeleton.shown")
tipPixels=$(grep -c " $tipColour\$" "$work/skeleton.shown")
# the sample's roots are about 10 cm long at 118 pixels a cm, drawn at 2 x 2
[ "$skeletonPixels" -gt 1000 ] || fail "only $skeletonPixels pixels in the skeleton's colour 0,0,0"
[ "$objectPixels" -gt "$skeletonPixels" ] || fail "only $objectPixels object pixels in $objectColour"
[ "$tipPixels" -gt 0 ] || fail "no pixel in the tips' colour $tipColour"
tm send-keys -t tui Space  # the pause's key
expect_screen 'Skeleton length [0-9.]+ cm' "the summary shows no root traits"

# ---- Alt-X closes the window ----
tm send-keys -t tui M-x
wait_for '^prompt\$ ?$' || fail "Alt-X did not end the program"
sleep 0.3
xwininfo -root -tree 2>/dev/null | grep -q '"filum"' && fail "the window was not closed"

# ---- a signal closes it too, and the terminal comes back ----
startWithScan
tm send-keys -t tui t
window=""
shotWhen "$work/again.png" 751 100 255,255,255
pid="$(pgrep -P "$(tm display-message -p -t tui '#{pane_pid}')" -x filum)"
kill -TERM "$pid"
wait_for '^prompt\$ ?$' || fail "SIGTERM did not end the program"
[ "$(tm display-message -p -t tui '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on after SIGTERM"
sleep 0.3
xwininfo -root -tree 2>/dev/null | grep -q '"filum"' && fail "the window was not closed by SIGTERM"

finish "filum's graphics window"
