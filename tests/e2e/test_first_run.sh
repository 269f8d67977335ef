#!/usr/bin/env bash
# The first run of the real program: start, open "系统定义", pass the gate,
# save, and leave by the exit hot-spot; then a second copy on the same
# program directory must give way to the first.
# Usage: bash test_first_run.sh BUILD_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
STORE="$WORK/store"
mkdir -p "$STORE"
printf '[Installation]\nOrgName=示范单位\nUserSerial=0042\n' >"$HOME_DIR/kq.ini"

# Replaces the text of the box under the place given in twips.
fill() {
  click "$1" "$2" "$3"
  xdotool windowfocus --sync "$1"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$4"
}

start_x_and_program
[ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" = 214 ] || fail "no blank SYS_KQ.DAT"

# A second copy on the same program directory ends at once, showing nothing.
timeout 20 "$KQ" --home "$HOME_DIR" || fail "the second copy did not end cleanly"
kill -0 "$KQ_PID" || fail "the first copy died"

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
# Without a holiday calendar the save offers the shipped years: Enter is Yes.
ASK=$(window "节假日") || fail "no offer of the shipped holidays"
xdotool windowfocus --sync "$ASK"
xdotool key Return
gone "系统定义" || fail "the save did not close the window"

SYS="$HOME_DIR/SYS_KQ.DAT"
[ "$(stat -c %s "$SYS")" = 214 ] || fail "SYS_KQ.DAT is not one record"
[ "$(bytes "$SYS" 28 10)" = "Ab1       " ] || fail "password not stored"
[ "$(bytes "$SYS" 136 20)" = "KQ_Base             " ] || fail "database not stored"
[ "$(bytes "$SYS" 68 ${#STORE})" = "$STORE" ] || fail "storage path not stored"
for f in RD_XX.DAT KQ_JL.DAT KQ_BZ.DAT; do
  { [ -f "$STORE/KQ_Base/$f" ] && [ ! -s "$STORE/KQ_Base/$f" ]; } || fail "$f is not there empty"
done
[ -f "$STORE/KQ_SXDA/SX.DAT" ] || fail "no snapshot folder"
grep -qx "2025-10-01 off 国庆节" "$STORE/KQ_Base/KQ_JJR.TXT" || fail "the shipped holidays were not put in"
[ "$(od -An -c "$STORE/KQ_Base/KQ_GS.DAT" | tr -d ' \n')" = '""\r\n' ] || fail "notice file"

leave_program "$KQ_PID"
echo "PASS"
