#!/usr/bin/env bash
# The staff editor under Xvfb, driven by the keyboard: two members are added
# and the editor is left through "退 出"; both files must then hold the two
# members, compacted, with their headers.
#   bash tests/e2e/test_staff.sh BUILD_DIR
# Until the main menu offers the editor, the test-only launcher opens it
# alone on a data directory.
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
PROGRAM="$BUILD/bin/kq_staff_launcher"
[ -x "$PROGRAM" ] || { echo "missing $PROGRAM" >&2; exit 1; }

WORK=$(mktemp -d)
DATA="$WORK/data"
mkdir -p "$DATA"
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; } || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Our own server on a free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"

# xdotool types a character that has no key by mapping a spare key for a
# moment; the program reads the new map only after the event arrives. A slow
# pace leaves the map in place long enough.
hanzi() { xdotool type --delay 600 "$1"; }

"$PROGRAM" --data "$DATA" 2>"$WORK/app.log" &
APP_PID=$!
WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "员工记录" | head -n1)
[ -n "$WIN" ] || { echo "the staff editor did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$WIN"
sleep 0.3

enter() { for _ in $(seq "$1"); do xdotool key --delay 30 Return; done; }

# First member: Enter in the contact box puts today's date into the empty
# seniority box; Enter after the wage grade reaches "新增", Space presses it.
hanzi "张三"
enter 6
xdotool type --delay 40 "13900001111"
enter 2
xdotool type --delay 40 "1001"
enter 4
xdotool key space
sleep 0.3

# Second member, with a typed seniority date over the one Enter put there.
hanzi "李四"
enter 7
xdotool key ctrl+a
xdotool type --delay 40 "2001-5-6"
enter 1
xdotool type --delay 40 "1002"
enter 4
xdotool key space
sleep 0.3

# Leave: from the name box to "新增", then Tab to "退 出".
enter 12
xdotool key --delay 50 Tab Tab Tab space
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP_PID" 2>/dev/null; then echo "the editor did not close" >&2; exit 1; fi
wait "$APP_PID" || true
APP_PID=""

hex() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -d ' \n'; }
fail=0
check() { # what, actual, expected
  if [ "$2" != "$3" ]; then echo "FAIL $1: got $2, expected $3" >&2; fail=1; else echo "ok   $1"; fi
}
STAFF="$DATA/RD_XX.DAT"
ATT="$DATA/KQ_JL.DAT"
check "staff file size" "$(stat -c %s "$STAFF")" 366
check "staff header count" "$(hex "$STAFF" 120 2)" 0300
check "record 2 name" "$(hex "$STAFF" 122 4)" d5c5c8fd
check "record 2 number" "$(hex "$STAFF" $((122 + 82)) 12)" "$(printf '1001        ' | od -An -tx1 | tr -d ' \n')"
check "record 2 pair" "$(hex "$STAFF" $((122 + 120)) 2)" 0200
check "record 3 name" "$(hex "$STAFF" 244 4)" c0eecbc4
check "record 3 date" "$(dd if="$STAFF" bs=1 skip=$((244 + 70)) count=8 2>/dev/null)" "2001-5-6"
check "record 3 number" "$(dd if="$STAFF" bs=1 skip=$((244 + 82)) count=4 2>/dev/null)" "1002"
check "record 3 pair" "$(hex "$STAFF" $((244 + 120)) 2)" 0300
check "attendance file size" "$(stat -c %s "$ATT")" 10500
check "attendance header" "$(dd if="$ATT" bs=1 count=10 2>/dev/null)" "3         "
check "attendance key 2" "$(dd if="$ATT" bs=1 skip=3500 count=10 2>/dev/null)" "1001      "
check "attendance key 3" "$(dd if="$ATT" bs=1 skip=7000 count=10 2>/dev/null)" "1002      "
check "no temporary files" "$(ls "$DATA")" "$(printf 'KQ_JL.DAT\nRD_XX.DAT')"
exit $fail
