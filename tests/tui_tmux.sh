#!/bin/bash
# Drives the real filum in tmux at 80 x 25: the start-up screen in its
# colours, Preferences (a toggle, the save button, Esc), the Binary pull-down
# and its coefficient dialog, and Alt-X, after which the terminal must be as
# it was before. Arguments: BUILD_DIR SOURCE_DIR.
#
# The program runs from a copy in a temporary directory, so the settings file
# it saves lands there (beside the program) and never in the build tree;
# XDG_CONFIG_HOME points into the same directory.
set -u
build="${1:?usage: tui_tmux.sh BUILD_DIR SOURCE_DIR}"

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: the terminal test is skipped"
  exit 0
fi
program="$build/bin/filum"
if [ ! -x "$program" ]; then
  echo "FAIL: $program was not built"
  exit 1
fi

work="$(mktemp -d /tmp/filum-tui-XXXXXX)"
cp "$program" "$work/filum"
source "$(dirname "$0")/support/tmux.sh"

settings_line1() { head -c 8 "$work/config.vok" | od -An -tx1 | tr -s ' ' | sed 's/^ //; s/ $//'; }

start_shell
tm send-keys -t tui "stty -g > $work/stty.before; clear" Enter
wait_for '^prompt\$ ?$' || fail "no clean prompt before the start"

# ---- the start-up screen ----
tm send-keys -t tui "$work/filum" Enter
expect_screen 'File +Threshold +Binary +Analyze +Preferences +Quit' "the menu bar did not appear"
expect_screen 'f i l u m' "the banner did not appear"
[ "$(tm display-message -p -t tui '#{alternate_on}')" = 1 ] || fail "filum did not use the alternate screen"
has_colour 1 42 || fail "the menu bar is not on green"
has_colour 1 30 || fail "the menu bar text is not black"
has_colour 1 47 || fail "the File item is not highlighted on light grey"
banner_row=$(screen | grep -n 'f i l u m' | cut -d: -f1)
has_colour "$banner_row" 42 || fail "the banner is not on green"
has_colour "$banner_row" 97 || fail "the banner text is not bright white"
has_colour "$banner_row" 44 || fail "the background is not blue"

# ---- Preferences: a toggle, the save button ----
tm send-keys -t tui p
expect_screen 'Toggle preferences with <space> or →, ←' "P did not open Preferences"
expect_screen 'Invert Image \(black to white\) +OFF' "Invert Image is not OFF at first"
tm send-keys -t tui Down Space
expect_screen 'Invert Image \(black to white\) +ON' "Space did not flip the toggle"
tm send-keys -t tui Down Down Down Down Down Down Enter  # past graphics and the root traits' four items
for i in $(seq 1 100); do [ -f "$work/config.vok" ] && break; sleep 0.1; done
if [ -f "$work/config.vok" ]; then
  [ "$(settings_line1)" = "00 01 01 01 01 01 03 00" ] || fail "the saved settings line 1 is $(settings_line1)"
else
  fail "Save current settings... wrote no config.vok beside the program"
fi
[ -z "$(ls -A "$work/xdg")" ] || fail "the settings went to XDG_CONFIG_HOME although the program directory is writable"

# ---- Esc restores the old value in memory ----
tm send-keys -t tui Escape
expect_gone 'Toggle preferences' "Esc did not close Preferences"
tm send-keys -t tui p
expect_screen 'Invert Image \(black to white\) +OFF' "Esc did not restore Invert Image to OFF"
tm send-keys -t tui Escape
expect_gone 'Toggle preferences' "Esc did not close Preferences again"

# ---- Binary: Dilation, the coefficient 9 refused in its field, 2 accepted ----
tm send-keys -t tui b
expect_screen 'No Binary Operation' "B did not open the pull-down"
tm send-keys -t tui d
expect_screen 'Test Coefficient of +3' "D did not open the coefficient dialog"
expect_screen 'Neighbours of 8 that must differ to flip a pixel' "the coefficient's note is not on the bottom line"
tm send-keys -t tui 9 Enter
expect_screen 'Type a whole number from 1 to 8' "9 was not refused with the range"
expect_screen 'Test Coefficient of +3' "the refused 9 did not give the 3 back"
tm send-keys -t tui 2 Enter Enter
expect_gone 'Binary Operation Information' "2 was not accepted"
expect_gone 'No Binary Operation' "the pull-down did not close"
# what is now in force, saved through Preferences: Dilation (2), coefficient
# 2, Invert Image off again
tm send-keys -t tui p
expect_screen 'Toggle preferences' "P did not open Preferences the third time"
rm -f "$work/config.vok"
tm send-keys -t tui Down Down Down Down Down Down Down Enter
for i in $(seq 1 100); do [ -f "$work/config.vok" ] && break; sleep 0.1; done
[ "$(settings_line1)" = "00 00 01 01 01 02 02 00" ] || fail "after Binary the settings line 1 is $(settings_line1)"
tm send-keys -t tui Enter
expect_gone 'Toggle preferences' "Enter on OK did not close Preferences"

# ---- Alt-X: the terminal as it was ----
tm send-keys -t tui M-x
wait_for '^prompt\$ ?$' || fail "Alt-X did not give the shell prompt back on a clean line"
[ "$(tm display-message -p -t tui '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on"
screen | grep -q 'f i l u m' && fail "the program's screen is still shown"
tm send-keys -t tui "stty -g > $work/stty.after; stty -a > $work/stty.a" Enter
for i in $(seq 1 100); do [ -s "$work/stty.a" ] && break; sleep 0.1; done
cmp -s "$work/stty.before" "$work/stty.after" || fail "stty settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
grep -Eq '(^| )echo( |$)' "$work/stty.a" && grep -Eq '(^| )icanon( |$)' "$work/stty.a" && grep -Eq '(^| )isig( |$)' "$work/stty.a" ||
  fail "the terminal is not sane: $(cat "$work/stty.a")"

finish "filum in tmux"
