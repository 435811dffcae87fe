#!/bin/bash
# The graphics window in a virtual X display (Xvfb): threshold by
# highlighting on a generated image, with both thresholds moved by keys
# typed into the window, then the image's analysis on the graphics screen.
# The Threshold item and the analysis are the program's own (see
# window_check.cpp). Each screen is taken from the window itself (ImageMagick's import) and
# saved in BUILD/artifacts; its pixels are checked where the display puts
# the image, the histogram, the legend and the drawn objects.
#
#   window_test.sh WINDOW_CHECK BUILD
set -euo pipefail
check="$1"
build="$2"
for tool in Xvfb xdotool import convert pnmtotiff; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
artifacts="$build/artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
xpid=""
cpid=""
cleanup() {
  [ -n "$cpid" ] && kill "$cpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 200 x 150, background 150, four squares of 50, 32, 58 and 20
awk 'BEGIN {
  print "P2"; print "200 150"; print "255";
  for (y = 0; y < 150; y++) {
    line = "";
    for (x = 0; x < 200; x++) {
      v = 150;
      if (x >= 20 && x < 70 && y >= 20 && y < 70) v = 50;
      if (x >= 100 && x < 140 && y >= 20 && y < 60) v = 32;
      if (x >= 20 && x < 60 && y >= 90 && y < 130) v = 58;
      if (x >= 100 && x < 140 && y >= 90 && y < 130) v = 20;
      line = line v " ";
    }
    print line;
  }
}' > "$work/squares.pgm"
pnmtotiff "$work/squares.pgm" > "$work/squares.tif" 2>/dev/null

# a display number nobody uses
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# under the sanitizers, the display libraries (D-Bus, the GL driver SDL
# loads and unloads) keep a few allocations at exit that are not filum's;
# filum's own memory is checked by the headless tests
ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
"$check" "$work/squares.tif" 40 60 "$work/go" >"$work/out.txt" 2>"$work/err.txt" &
cpid=$!

waitFor() {
  for _ in $(seq 200); do
    grep -q "$1" "$work/out.txt" && return 0
    kill -0 "$cpid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: never saw \"$1\""; cat "$work/out.txt" "$work/err.txt"; exit 1
}

# "r,g,b" of pixel (x, y) of a screenshot
px() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:; }

failures=0
expectPixel() {  # shot x y colour what
  local got
  got="$(px "$1" "$2" "$3")"
  if [ "$got" != "$4" ]; then
    echo "FAIL: $5 at ($2, $3): $got, expected $4"
    failures=$((failures + 1))
  fi
}

# the window, once it shows the pixel wanted: shotWhen SHOT X Y COLOUR
shotWhen() {
  for _ in $(seq 100); do
    if [ -n "$window" ] && import -window "$window" "$1" 2>/dev/null && [ "$(px "$1" "$2" "$3")" = "$4" ]; then
      return 0
    fi
    kill -0 "$cpid" 2>/dev/null || break
    sleep 0.1
    [ -n "$window" ] || window="$(xwininfo -root -tree 2>/dev/null | awk '/"filum"/ { print $1; exit }' || true)"
  done
  echo "FAIL: the window never showed $4 at ($2, $3)"; cat "$work/out.txt" "$work/err.txt"; exit 1
}

white=255,255,255
window=""
shot="$artifacts/window-highlight.png"
shotWhen "$shot" 751 100 255,255,255  # the side panel's frame
xdotool windowfocus --sync "$window"
# the lower threshold 10 down (40 to 30), the upper one 5 down (60 to 55);
# then the screen is taken once the square of 32 is selected
xdotool key --delay 20 Right Right Right Right Right Right Right Right Right Right Down Down Down Down Down
sleep 0.5
shotWhen "$shot" 363 123 255,255,255
# the window made half as large: the screen is scaled into it
xdotool windowsize --sync "$window" 512 384
small="$artifacts/window-highlight-half.png"
shotWhen "$small" 460 83 255,0,0  # the legend's top row
expectPixel "$small" 375 50 $white "panel frame, scaled"
expectPixel "$small" 69 69 $white "value 50, scaled"
xdotool windowsize --sync "$window" 1024 768
xdotool key Return
waitFor "thresholds"
grep -q "thresholds 30 55" "$work/out.txt" || { echo "FAIL: $(grep thresholds "$work/out.txt")"; failures=$((failures + 1)); }
# back in text mode the window is hidden
sleep 0.3
if xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
  echo "FAIL: the window is still shown in text mode"
  failures=$((failures + 1))
fi
touch "$work/go"

# the image 3-fold from (2, 2): pixel (x, y) is the block from (2 + 3x, 2 + 3y)
expectPixel "$shot" 138 138 $white "value 50, selected"
expectPixel "$shot" 363 123 $white "value 32, selected once the lower threshold moved"
expectPixel "$shot" 123 333 0,65,255 "value 58, out once the upper threshold moved"
expectPixel "$shot" 363 333 182,0,255 "value 20, below the selection"
expectPixel "$shot" 303 243 0,255,0 "background 150"
# histogram: level v on row 421 - v, leftwards from x = 896, 128 long for
# the largest count (the background's 22700)
expectPixel "$shot" 770 271 0,255,0 "histogram bar of 150"
expectPixel "$shot" 766 271 0,0,0 "left of the longest bar"
expectPixel "$shot" 885 371 $white "histogram bar of 50 (selected)"
expectPixel "$shot" 890 401 182,0,255 "histogram bar of 20"
expectPixel "$shot" 870 401 0,0,0 "left of the bar of 20"
# legend and panel
expectPixel "$shot" 920 167 255,0,0 "legend top (254)"
expectPixel "$shot" 920 271 0,255,0 "legend row of 150"
expectPixel "$shot" 920 389 $white "legend row of 32 (selected)"
expectPixel "$shot" 751 100 $white "panel frame"
ink="$(convert "$shot" -crop 25x25+800+10 -format '%[fx:mean>0.05]' info:)"
[ "$ink" = 1 ] || { echo "FAIL: no title text"; failures=$((failures + 1)); }

shot="$artifacts/window-analysis.png"
shotWhen "$shot" 502 402 255,255,255  # the white image area
xdotool windowfocus --sync "$window"
xdotool key space
waitFor "done"
wait "$cpid" || { echo "FAIL: the driver ended with $?"; tail -40 "$work/err.txt"; failures=$((failures + 1)); }
cpid=""

# the analysis 5-fold: pixel (x, y) is the block from (5x, 5y); objects are
# the values 30 to 55, black on the white image area
expectPixel "$shot" 227 227 0,0,0 "object (50)"
expectPixel "$shot" 602 202 0,0,0 "object (32)"
expectPixel "$shot" 202 552 $white "background (58)"
expectPixel "$shot" 502 402 $white "background (150)"
expectPixel "$shot" 1010 760 0,0,0 "outside the image area"

if [ "$failures" -gt 0 ]; then
  echo "$failures pixel checks failed; screenshots in $artifacts"
  exit 1
fi
echo "graphics window: highlighting and analysis as expected; screenshots in $artifacts"
