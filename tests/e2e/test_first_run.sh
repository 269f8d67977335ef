#!/usr/bin/env bash
# The first run of the real program: start, open "系统定义", pass the gate,
# save, and leave by the exit hot-spot; then a second copy on the same
# program directory must give way to the first.
# Usage: bash test_first_run.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
KQ="$BUILD/bin/kq"
WORK=$(mktemp -d)
HOME_DIR="$WORK/home"
STORE="$WORK/store"
mkdir -p "$HOME_DIR" "$STORE"
printf '[Installation]\nOrgName=示范单位\nUserSerial=0042\n' >"$HOME_DIR/kq.ini"
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" LANG=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Our own X server on a free display.
DISPLAY_FILE="$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$DISPLAY_FILE" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
[ -s "$DISPLAY_FILE" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$DISPLAY_FILE")"
unset WAYLAND_DISPLAY

# Waits for a visible window of that exact name and prints its id.
window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# Clicks at a place given in twips inside a window (96 dpi: 15 twips a pixel).
click() { xdotool mousemove --window "$1" $(($2 / 15)) $(($3 / 15)) click 1; }
# Replaces the text of the box under the place given in twips.
fill() {
  click "$1" "$2" "$3"
  xdotool windowfocus --sync "$1"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$4"
}

"$KQ" --home "$HOME_DIR" &
KQ_PID=$!
PIDS+=($KQ_PID)
MENU=$(window "考勤管理系统") || fail "no main menu"
[ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" = 214 ] || fail "no blank SYS_KQ.DAT"

# A second copy on the same program directory ends at once, showing nothing.
timeout 20 "$KQ" --home "$HOME_DIR" || fail "the second copy did not end cleanly"
kill -0 $KQ_PID || fail "the first copy died"

# "系统定义" sits at 5970,3525 twips in the menu.
click "$MENU" 6100 3600
GATE=$(window "工作码") || fail "no password gate"
SYSDEF=$(window "系统定义") || fail "no system definition window"
xdotool windowfocus --sync "$GATE"
xdotool key Return # nothing is stored yet: an empty entry passes
gone "工作码" || fail "the gate stayed open"

# Boxes: the work frame is at 1152,1260; its boxes at 1200 + 480 per row.
fill "$SYSDEF" $((1152 + 1500)) $((1260 + 420 + 3 * 480 + 150)) "$STORE"
fill "$SYSDEF" $((1152 + 1500)) $((1260 + 420 + 4 * 480 + 150)) "Ab1"
click "$SYSDEF" $((5484 + 560)) $((6720 + 220)) # "生效存档"
gone "系统定义" || fail "the save did not close the window"

SYS="$HOME_DIR/SYS_KQ.DAT"
[ "$(stat -c %s "$SYS")" = 214 ] || fail "SYS_KQ.DAT is not one record"
[ "$(dd if="$SYS" bs=1 skip=28 count=10 2>/dev/null)" = "Ab1       " ] || fail "password not stored"
[ "$(dd if="$SYS" bs=1 skip=136 count=20 2>/dev/null)" = "KQ_Base             " ] || fail "database not stored"
[ "$(dd if="$SYS" bs=1 skip=68 count=${#STORE} 2>/dev/null)" = "$STORE" ] || fail "storage path not stored"
for f in RD_XX.DAT KQ_JL.DAT KQ_BZ.DAT; do
  [ -f "$STORE/KQ_Base/$f" ] && [ ! -s "$STORE/KQ_Base/$f" ] || fail "$f is not there empty"
done
[ -f "$STORE/KQ_SXDA/SX.DAT" ] || fail "no snapshot folder"
[ "$(od -An -c "$STORE/KQ_Base/KQ_GS.DAT" | tr -d ' \n')" = '""\r\n' ] || fail "notice file"

# The exit hot-spot (2880,1320 size 3375 x 450) ends the program.
click "$MENU" 4500 1540
for _ in $(seq 100); do kill -0 $KQ_PID 2>/dev/null || break; sleep 0.1; done
kill -0 $KQ_PID 2>/dev/null && fail "the exit hot-spot did not end the program"
wait $KQ_PID || fail "the program ended with an error"
echo "PASS"
