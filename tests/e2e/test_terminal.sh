#!/usr/bin/env bash
# The clock-in terminal end to end, in the real program: a defined system with
# two staff, the program's clock set to 7:58 on 10 March 2023, "每日登录"
# opened from the main menu, one punch typed and one by card through a
# pseudo-terminal, a duplicate, then the exit back to the menu and out.
# Checks the status bits and the last-close header in KQ_JL.DAT.
# Usage: bash test_terminal.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
KQ="$BUILD/bin/kq"
[ -x "$KQ" ] || { echo "missing $KQ" >&2; exit 1; }

WORK=$(mktemp -d)
HOME_DIR="$WORK/home"
DATA="$WORK/data"
mkdir -p "$HOME_DIR" "$DATA"
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" LANG=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The terminal may ask for a power-off; no system bus is ever reached.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/program.log" ] && sed 's/^/  program: /' "$WORK/program.log" >&2
  exit 1
}

# --- bytes --------------------------------------------------------------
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

# The parameters: storage path WORK, database "data", cutoff day 25, camera
# off with 10 minutes' grace, Sunday and Saturday off, the reader on COM1.
{
  text 20 测试单位; zeros 8; text 10 abc; zeros 30
  text 68 "$WORK"; text 20 data
  int16 25
  text 10 8:00; text 10 12:00; text 10 14:00; text 10 18:00
  int16 -10; zeros 4; int16 600; int16 1; int16 0; zeros 4
} >"$HOME_DIR/SYS_KQ.DAT"
[ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" -eq 214 ] || fail "SYS_KQ.DAT is not 214 bytes"
printf '[Installation]\nOrgName=测试单位\nUserSerial=0042\n[Serial]\nCOM1=%s\n' "$WORK/reader" \
  >"$HOME_DIR/kq.ini"

staff() { # NUMBER NAME RECORDNO
  text 8 "$2"; text 8 汉; text 2 男; text 16 ''; text 12 ''; text 12 ''; text 12 ''
  text 12 2003-9-1; text 12 "$1"; text 12 ''; text 12 办公室; int16 1; int16 "$3"
}
{ zeros 120; int16 3; staff 1001 张三 2; staff 100000 李四 3; } >"$DATA/RD_XX.DAT"
{ zeros 3500; text 10 1001; zeros 3490; text 10 100000; zeros 3490; } >"$DATA/KQ_JL.DAT"

# word RECORD: today's status word (10 March with cutoff 25: position 13 of month 3).
word() { od -An -t d4 -j $((($1 - 1) * 3500 + 20 + 4 * (13 * 13 + 3))) -N 4 "$DATA/KQ_JL.DAT" | tr -d ' '; }
word_is() { [ "$(word "$1")" = "$2" ]; }

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}

# --- the card reader: a pseudo-terminal pair -----------------------------
socat pty,raw,echo=0,link="$WORK/reader" pty,raw,echo=0,link="$WORK/card" 2>"$WORK/socat.log" &
PIDS+=("$!")
wait_for 10 test -e "$WORK/card" || fail "no pseudo-terminal"

# --- the X server, with the real clock ----------------------------------------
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
    for _ in $(seq 100); do grep -q '^[0-9][0-9]*$' "$WORK/display" 2>/dev/null && break; sleep 0.1; done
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

# --- the program, its clock alone set back ------------------------------------
# faketime runs the program as its child and passes on its exit status.
# It first runs date(1) to read the time given; the program comes next.
find_program() { KQ_PID=$(pgrep -x -P "$FAKETIME_PID" kq | head -n1) && [ -n "$KQ_PID" ]; }
start_program() {
  faketime '2023-03-10 07:58:00' "$KQ" --home "$HOME_DIR" >"$WORK/program.log" 2>&1 &
  FAKETIME_PID=$!
  PIDS+=("$FAKETIME_PID")
  wait_for 10 find_program || return 1
  PIDS=("$KQ_PID" "${PIDS[@]}")
  MENU=$(window "考勤管理系统")
}
# The X server's socket can still be lost in the moment the program
# connects, which turns it away at once: then both start again.
BASE_PIDS=("${PIDS[@]}")
for attempt in 1 2 3; do
  start_x || fail "Xvfb did not start"
  start_program && break
  grep -q 'could not connect to display' "$WORK/program.log" && [ "$attempt" -lt 3 ] || fail "no main menu"
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  PIDS=("${BASE_PIDS[@]}")
done

# "每日登录" sits at 1410,3525 twips in the menu.
click "$MENU" $((1410 + 130)) $((3525 + 75))
TERMINAL=$(window "每日登录") || fail "the clock-in window did not appear"

# Typed: the window takes punches from its first tick on; until then what is
# typed is dropped, so type again until the bit is there.
punched_by_keyboard() {
  xdotool windowfocus --sync "$TERMINAL" type --delay 30 1001
  xdotool key Return
  wait_for 2 word_is 2 1
}
wait_for 20 punched_by_keyboard || fail "the typed punch was not recorded (word $(word 2))"

# By card: the reader's frame for card 100000.
printf '\x02\x0a\x00\x00\x01\x86\xa0' >"$WORK/card"
wait_for 10 word_is 3 1 || fail "the card punch was not recorded (word $(word 3))"

if [ -n "${KQ_E2E_SHOT:-}" ]; then
  sleep 0.5 # the board is drawn on the next tick
  import -window root "$KQ_E2E_SHOT"
fi

# A duplicate changes nothing.
xdotool windowfocus --sync "$TERMINAL" type --delay 30 1001
xdotool key Return
sleep 0.5
[ "$(word 2)" = 1 ] || fail "a duplicate changed the word to $(word 2)"

# The exit: a click on the background closes the window and returns to the menu.
xdotool mousemove --window "$TERMINAL" 5 5 click 1
gone "每日登录" || fail "the clock-in window did not close"
if ! kill -0 "$KQ_PID" 2>/dev/null; then
  status=0
  wait "$FAKETIME_PID" || status=$?
  fail "the program ended with the clock-in window (status $status)"
fi
key=$(head -c 10 "$DATA/KQ_JL.DAT" | tr -d ' ')
date=$(od -An -t f8 -j 10 -N 8 "$DATA/KQ_JL.DAT" | tr -d ' ')
[ "$date" = 44995 ] || fail "last-close date $date, not 10 March 2023"
# The last-close time lies between 7:58 and 8:10.
secs=${key%%.*}
[ "$secs" -ge 28680 ] && [ "$secs" -le 29400 ] || fail "last-close time $key"

# The menu's exit hot-spot (2880,1320 size 3375 x 450) ends the program.
click "$MENU" 4500 1540
wait_for 10 bash -c "! kill -0 $KQ_PID 2>/dev/null" || fail "the program did not end"
wait "$FAKETIME_PID" || fail "the program ended with an error"
echo "PASS: typed and card punches recorded, last close $key on day $date"
