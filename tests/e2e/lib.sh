# shellcheck shell=bash
# What the end-to-end scripts share: a private X server, the program's
# start and end, waiting for windows, and the bytes of the files they write.
# Sourced by tests/e2e/test_*.sh after `set -euo pipefail`; not a test itself.

# e2e_init BUILD_DIR: sets BUILD, KQ, WORK (removed on exit) and HOME_DIR,
# and keeps the program's settings and runtime files inside WORK.
e2e_init() {
  BUILD=$(cd "${1:?build directory}" && pwd)
  KQ="$BUILD/bin/kq"
  [ -x "$KQ" ] || { echo "missing $KQ" >&2; exit 1; }
  WORK=$(mktemp -d)
  HOME_DIR="$WORK/home"
  mkdir -p "$HOME_DIR"
  export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" LANG=C.UTF-8
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
  PIDS=()
  trap cleanup EXIT
}
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/program.log" ] && sed 's/^/  program: /' "$WORK/program.log" >&2
  exit 1
}

# wait_for SECONDS COMMAND...: polls until the command succeeds; fails once
# SECONDS have passed without. Every wait of the scripts is one of these:
# for the state they expect (a window, a file's bytes), never a fixed pause.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# --- bytes ------------------------------------------------------------------
# text WIDTH TEXT: the text in code page 936, padded with spaces.
text() {
  local bytes
  bytes=$(printf '%s' "$2" | iconv -f UTF-8 -t GBK | od -An -v -tx1 | tr -d ' \n')
  printf '%b' "$(printf '%s' "$bytes" | sed 's/../\\x&/g')"
  local n=$((${#bytes} / 2))
  [ "$n" -lt "$1" ] && printf "%$(($1 - n))s" ''
  return 0
}
int16() { printf '%b' "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)))"; }
zeros() { head -c "$1" /dev/zero; }
# bytes FILE OFFSET COUNT: those bytes of the file as they are.
bytes() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null; }

# sys_kq DATABASE READER: HOME_DIR/SYS_KQ.DAT as a definition leaves it for
# "测试单位" with the work password "abc", storage path WORK, cutoff day 25,
# the four clock times 8:00 12:00 14:00 18:00, 10 minutes' grace, Sunday and
# Saturday off, the camera off and the card reader on COM<READER> (0: none).
sys_kq() {
  {
    text 20 测试单位; zeros 8; text 10 abc; zeros 30
    text 68 "$WORK"; text 20 "$1"
    int16 25
    text 10 8:00; text 10 12:00; text 10 14:00; text 10 18:00
    int16 -10; zeros 4; int16 600; int16 "$2"; int16 0; zeros 4
  } >"$HOME_DIR/SYS_KQ.DAT"
  [ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" -eq 214 ] || fail "SYS_KQ.DAT is not 214 bytes"
}

# --- the X server and the program -------------------------------------------
# Our own X server on a free display. Another server starting at the same
# moment can take the socket of the number just chosen, so the display is
# only used once a client reaches it; otherwise a new server is started.
XVFB_PID=""
start_x() {
  local pid
  for _ in 1 2 3; do
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    pid=$!
    wait_for 10 grep -q '^[0-9][0-9]*$' "$WORK/display" 2>/dev/null || true
    DISPLAY=":$(head -n1 "$WORK/display")"
    export DISPLAY
    if xdpyinfo >/dev/null 2>&1; then
      PIDS+=("$pid")
      XVFB_PID=$pid
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}

# start_program: starts the program on HOME_DIR with its output in
# WORK/program.log, sets KQ_PID and MENU, and fails when no main menu appears.
# A script that runs the program otherwise defines its own after this file.
start_program() {
  "$KQ" --home "$HOME_DIR" >"$WORK/program.log" 2>&1 &
  KQ_PID=$!
  PIDS+=("$KQ_PID")
  MENU=$(window "考勤管理系统")
}
# start_program_faked CLOCK PROGRAM [ARG...]: start_program for a program
# whose clock faketime(1) sets (CLOCK in faketime's own form). faketime runs
# the program as its child and passes on its exit status; it first runs
# date(1) to read the time given, so the program is waited for.
find_program() { KQ_PID=$(pgrep -x -P "$FAKETIME_PID" kq | head -n1) && [ -n "$KQ_PID" ]; }
start_program_faked() {
  faketime "$@" >"$WORK/program.log" 2>&1 &
  FAKETIME_PID=$!
  PIDS+=("$FAKETIME_PID")
  wait_for 10 find_program || return 1
  PIDS=("$KQ_PID" "${PIDS[@]}")
  MENU=$(window "考勤管理系统")
}
# start_x_and_program: starts the X server, then start_program. The X server's socket
# can still be lost in the moment the program connects, which turns it away
# at once: then both start again.
start_x_and_program() {
  local attempt base_pids=("${PIDS[@]}")
  for attempt in 1 2 3; do
    start_x || fail "Xvfb did not start"
    start_program && return 0
    if [ "$attempt" -eq 3 ] || ! grep -q 'could not connect to display' "$WORK/program.log"; then
      fail "no main menu"
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    PIDS=("${base_pids[@]}")
  done
}

shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
hidden() { ! shown "$1"; }
# Waits for a visible window of that exact name and prints its id.
window() {
  wait_for 20 shown "$1" || return 1
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}
# Waits until no window of that exact name is visible.
gone() { wait_for 20 hidden "$1"; }
# The program's visible windows, a list's open popup among them.
windows_of_program() { xdotool search --onlyvisible --pid "$KQ_PID" 2>/dev/null | wc -l; }
windows_more_than() { [ "$(windows_of_program)" -gt "$1" ]; }
windows_at_most() { [ "$(windows_of_program)" -le "$1" ]; }
# pick_from_list WINDOW X Y KEYS...: clicks a drop-down list at X,Y twips,
# waits for its popup, chooses with the keys and waits for the popup to go.
pick_from_list() {
  local win=$1 x=$2 y=$3 before
  shift 3
  before=$(windows_of_program)
  click "$win" "$x" "$y"
  wait_for 10 windows_more_than "$before" || fail "the list at $x,$y did not open"
  xdotool key "$@"
  wait_for 10 windows_at_most "$before" || fail "the list at $x,$y did not close"
}
# Clicks at a place given in twips inside a window (96 dpi: 15 twips a pixel).
click() { xdotool mousemove --window "$1" $(($2 / 15)) $(($3 / 15)) click 1; }

ended() { ! kill -0 "$1" 2>/dev/null; }
# leave_program PARENT_PID: the menu's exit hot-spot (2880,1320 size
# 3375 x 450) must end the program (KQ_PID), and the process started for it
# (the program itself or what runs it) must report success.
leave_program() {
  click "$MENU" 4500 1540
  wait_for 10 ended "$KQ_PID" || fail "the exit hot-spot did not end the program"
  wait "$1" || fail "the program ended with an error"
}
