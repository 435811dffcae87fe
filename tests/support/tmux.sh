# Shared by the tests that drive the real filum in tmux: sourced, never run.
# The caller sets `work` (a temporary directory) before sourcing; the tmux
# server is its own (socket filum-tui-PID) and is killed at exit with the
# directory.
socket="filum-tui-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  tm capture-pane -p -t tui
  echo "----------------"
  failures=$((failures + 1))
}

screen() { tm capture-pane -p -t tui; }
colours() { tm capture-pane -p -e -t tui; }

# capture-pane drops trailing blanks, so a bare prompt is "prompt$".
# Waits up to 10 s (or $wait_tenths tenths) for the screen to match (or, with
# "!", to stop matching) an extended regular expression.
wait_for() {
  local negate=0
  if [ "$1" = "!" ]; then negate=1; shift; fi
  local i
  for i in $(seq 1 "${wait_tenths:-100}"); do
    if screen | grep -Eq -- "$1"; then
      [ $negate = 0 ] && return 0
    else
      [ $negate = 1 ] && return 0
    fi
    sleep 0.1
  done
  return 1
}

expect_screen() {
  wait_for "$1" || fail "$2"
}

expect_gone() {
  wait_for ! "$1" || fail "$2"
}

# Line N (1-based) of the screen with its colours has the SGR parameter
# (e.g. 42 for a green background) in one of its escape sequences.
has_colour() {
  colours | sed -n "${1}p" | grep -Eq $'\e\\[([0-9;]*;)?'"$2"'(;[0-9;]*)?m'
}

# A shell at 80 x 25 with a clean environment and the prompt "prompt$ ",
# HOME and XDG_CONFIG_HOME inside $work.
start_shell() {
  mkdir -p "$work/xdg" "$work/home"
  tm new-session -d -x 80 -y 25 -s tui \
    "env -i HOME=$work/home PATH=/usr/bin:/bin TERM=xterm-256color XDG_CONFIG_HOME=$work/xdg PS1='prompt\$ ' bash --norc --noprofile -i"
  tm set-option -t tui status off >/dev/null
  expect_screen '^prompt\$' "the shell did not start"
}

finish() {
  if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
