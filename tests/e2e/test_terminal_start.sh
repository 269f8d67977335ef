#!/usr/bin/env bash
# A punch PC's start: `kq --terminal` opens the clock-in window by itself,
# with the program directory taken from KQ_HOME; a typed punch is recorded,
# and leaving asks the work password.
# A program directory that does not exist yet is made; an undefined system
# stays at the main menu. Usage: bash test_terminal_start.sh BUILD_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
DATA="$WORK/data"
mkdir -p "$DATA"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
unset DBUS_SESSION_BUS_ADDRESS
# The user's data location is kept inside WORK too.
export XDG_DATA_HOME="$WORK/share"

sys_kq data 0
staff() { # NUMBER NAME RECORDNO
  text 8 "$2"; text 8 汉; text 2 男; text 16 ''; text 12 ''; text 12 ''; text 12 ''
  text 12 2003-9-1; text 12 "$1"; text 12 ''; text 12 办公室; int16 1; int16 "$3"
}
{ zeros 120; int16 2; staff 1001 张三 2; } >"$DATA/RD_XX.DAT"
{ zeros 3500; text 10 1001; zeros 3490; } >"$DATA/KQ_JL.DAT"
word() { od -An -t d4 -j $((20 + 3500 + 4 * (13 * 13 + 3))) -N 4 "$DATA/KQ_JL.DAT" | tr -d ' '; }
word_is() { [ "$(word)" = "$1" ]; }

start_program() { KQ_HOME="$HOME_DIR" start_program_faked '2023-03-10 07:58:00' "$KQ" --terminal; }
start_x_and_program

TERMINAL=$(window "每日登录") || fail "--terminal did not open the clock-in window"
punched() {
  xdotool windowfocus --sync "$TERMINAL" type --delay 30 1001
  xdotool key Return
  wait_for 2 word_is 1
}
wait_for 20 punched || fail "the typed punch was not recorded (word $(word))"
# Nobody attends this terminal: leaving it asks the work password. A wrong
# one keeps it running; the right one ("abc") leaves for the menu.
answer_gate() { # PASSWORD
  local gate
  gate=$(window "工作码") || fail "leaving the terminal asked no password"
  xdotool windowfocus --sync "$gate" type --delay 30 "$1"
  xdotool key Return
  gone "工作码" || fail "the password window stayed after \"$1\""
}
xdotool mousemove --window "$TERMINAL" 5 5 click 1
answer_gate zzz
shown "每日登录" || fail "a wrong password closed the terminal"
xdotool mousemove --window "$TERMINAL" 5 5 click 1
answer_gate abc
gone "每日登录" || fail "the clock-in window did not close"
leave_program "$FAKETIME_PID"

# No KQ_HOME, no definition: the user's data location is made, and the
# terminal's entry stays closed, as at the menu.
unset KQ_HOME
# The X server can turn a new client away in the moment it connects: then
# the program starts again.
for attempt in 1 2 3; do
  "$KQ" --terminal >"$WORK/program.log" 2>&1 &
  KQ_PID=$!
  PIDS+=("$KQ_PID")
  MENU=$(window "考勤管理系统") && break
  grep -q 'could not connect to display' "$WORK/program.log" && [ "$attempt" -lt 3 ] ||
    fail "no main menu without a definition"
done
[ -s "$XDG_DATA_HOME/kq/SYS_KQ.DAT" ] || fail "the user's data location was not made"
if xdotool search --onlyvisible --name '^每日登录$' >/dev/null 2>&1; then
  fail "the clock-in window opened without a definition"
fi
[ ! -e "$(dirname "$KQ")/SYS_KQ.DAT" ] || fail "data written beside the executable"
leave_program "$KQ_PID"
echo "PASS: --terminal opens the clock-in window; a first start makes the user's data location"
