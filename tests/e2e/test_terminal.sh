#!/usr/bin/env bash
# The clock-in terminal end to end, in the real program: a defined system with
# three staff, the program's clock set to 7:58 on 10 March 2023, "每日登录"
# opened from the main menu, one punch typed and one by card through a
# pseudo-terminal, a duplicate and a punch after it, then the exit back to
# the menu and out.
# Checks the status bits and the last-close header in KQ_JL.DAT.
# Usage: bash test_terminal.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
DATA="$WORK/data"
mkdir -p "$DATA"
# The terminal may ask for a power-off; no system bus is ever reached.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
unset DBUS_SESSION_BUS_ADDRESS

# The parameters: database "data", the card reader on COM1.
sys_kq data 1
printf '[Installation]\nOrgName=测试单位\nUserSerial=0042\n[Serial]\nCOM1=%s\n' "$WORK/reader" \
  >"$HOME_DIR/kq.ini"

staff() { # NUMBER NAME RECORDNO
  text 8 "$2"; text 8 汉; text 2 男; text 16 ''; text 12 ''; text 12 ''; text 12 ''
  text 12 2003-9-1; text 12 "$1"; text 12 ''; text 12 办公室; int16 1; int16 "$3"
}
{ zeros 120; int16 4; staff 1001 张三 2; staff 100000 李四 3; staff 1003 王五 4; } >"$DATA/RD_XX.DAT"
{ zeros 3500; text 10 1001; zeros 3490; text 10 100000; zeros 3490; text 10 1003; zeros 3490; } >"$DATA/KQ_JL.DAT"

# word RECORD: today's status word (10 March with cutoff 25: position 13 of month 3).
word() { od -An -t d4 -j $((($1 - 1) * 3500 + 20 + 4 * (13 * 13 + 3))) -N 4 "$DATA/KQ_JL.DAT" | tr -d ' '; }
word_is() { [ "$(word "$1")" = "$2" ]; }

# --- the card reader: a pseudo-terminal pair -----------------------------
socat pty,raw,echo=0,link="$WORK/reader" pty,raw,echo=0,link="$WORK/card" 2>"$WORK/socat.log" &
PIDS+=("$!")
wait_for 10 test -e "$WORK/card" || fail "no pseudo-terminal"

# --- the program, its clock alone set back ------------------------------------
start_program() { start_program_faked '2023-03-10 07:58:00' "$KQ" --home "$HOME_DIR"; }
start_x_and_program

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
  # The board is drawn on the next tick: the clock label (7044,5940 twips,
  # 1800 x 348) shows it.
  clock_label() { import -window "$TERMINAL" -crop 120x23+469+396 +repage rgb:- 2>/dev/null | md5sum; }
  before=$(clock_label)
  ticked() { [ "$(clock_label)" != "$before" ]; }
  wait_for 5 ticked || fail "the clock-in window's clock stood still"
  import -window root "$KQ_E2E_SHOT"
fi

# A duplicate changes nothing. The keys are taken in order, so once the
# punch typed after it is on the disk, the duplicate has been handled.
xdotool windowfocus --sync "$TERMINAL" type --delay 30 1001
xdotool key Return
xdotool windowfocus --sync "$TERMINAL" type --delay 30 1003
xdotool key Return
wait_for 10 word_is 4 1 || fail "the punch after the duplicate was not recorded (word $(word 4))"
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
{ [ "$secs" -ge 28680 ] && [ "$secs" -le 29400 ]; } || fail "last-close time $key"

leave_program "$FAKETIME_PID"
echo "PASS: typed and card punches recorded, last close $key on day $date"
