#!/usr/bin/env bash
# The staff editor in the real program, driven by the keyboard: "员工记录" is
# opened from the main menu on a freshly defined system, the work password
# is given, two members are added and the editor is left through "退 出";
# both files must then hold the two members, compacted, with their headers.
# Usage: bash test_staff.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
DATA="$WORK/KQ_Base"
mkdir -p "$DATA"

# A system as its definition leaves it: no card reader, the data directory
# WORK/KQ_Base with its empty files and the notice file.
sys_kq KQ_Base 0
printf '[Installation]\nOrgName=测试单位\nUserSerial=0042\n' >"$HOME_DIR/kq.ini"
: >"$DATA/RD_XX.DAT"
: >"$DATA/KQ_JL.DAT"
: >"$DATA/KQ_BZ.DAT"
printf '""\r\n' >"$DATA/KQ_GS.DAT"

# xdotool types a character that has no key by mapping a spare key for a
# moment; the program reads the new map only after the event arrives. A slow
# pace leaves the map in place long enough.
hanzi() { xdotool type --delay 600 "$1"; }
enter() { for _ in $(seq "$1"); do xdotool key --delay 30 Return; done; }
hex() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -d ' \n'; }
# An add is on the disk when the staff header names its record.
added() { [ "$(hex "$DATA/RD_XX.DAT" 120 2)" = "$(printf '%02x00' "$1")" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

start_x_and_program

# "员工记录" sits at 4785,3540 twips in the menu; the editor opens behind
# the password gate.
click "$MENU" $((4785 + 130)) $((3540 + 75))
GATE=$(window "工作码") || fail "no password gate"
WIN=$(window "员工记录") || fail "the staff editor did not appear"
xdotool windowfocus --sync "$GATE"
xdotool type --delay 40 "abc"
xdotool key Return
gone "工作码" || fail "the gate stayed open"
xdotool windowfocus --sync "$WIN"
wait_for 5 focused "$WIN" || fail "the staff editor did not take the keyboard"

# First member: Enter in the contact box puts today's date into the empty
# seniority box; Enter after the wage grade reaches "新增", Space presses it.
hanzi "张三"
enter 6
xdotool type --delay 40 "13900001111"
enter 2
xdotool type --delay 40 "1001"
enter 4
xdotool key space
wait_for 10 added 2 || fail "the first member was not added"

# Second member, with a typed seniority date over the one Enter put there.
hanzi "李四"
enter 7
xdotool key ctrl+a
xdotool type --delay 40 "2001-5-6"
enter 1
xdotool type --delay 40 "1002"
enter 4
xdotool key space
wait_for 10 added 3 || fail "the second member was not added"

if [ -n "${KQ_E2E_SHOT:-}" ]; then
  import -window root "$KQ_E2E_SHOT"
fi

# Leave: from the name box to "新增", then Tab to "退 出".
enter 12
xdotool key --delay 50 Tab Tab Tab space
gone "员工记录" || fail "the editor did not close"
kill -0 "$KQ_PID" 2>/dev/null || fail "the program ended with the editor"

failed=0
check() { # what, actual, expected
  if [ "$2" != "$3" ]; then echo "FAIL $1: got $2, expected $3" >&2; failed=1; else echo "ok   $1"; fi
}
STAFF="$DATA/RD_XX.DAT"
ATT="$DATA/KQ_JL.DAT"
check "staff file size" "$(stat -c %s "$STAFF")" 366
check "staff header count" "$(hex "$STAFF" 120 2)" 0300
check "record 2 name" "$(hex "$STAFF" 122 4)" d5c5c8fd
check "record 2 number" "$(hex "$STAFF" $((122 + 82)) 12)" "$(printf '1001        ' | od -An -tx1 | tr -d ' \n')"
check "record 2 pair" "$(hex "$STAFF" $((122 + 120)) 2)" 0200
check "record 3 name" "$(hex "$STAFF" 244 4)" c0eecbc4
check "record 3 date" "$(bytes "$STAFF" $((244 + 70)) 8)" "2001-5-6"
check "record 3 number" "$(bytes "$STAFF" $((244 + 82)) 4)" "1002"
check "record 3 pair" "$(hex "$STAFF" $((244 + 120)) 2)" 0300
check "attendance file size" "$(stat -c %s "$ATT")" 10500
check "attendance header" "$(bytes "$ATT" 0 10)" "3         "
check "attendance key 2" "$(bytes "$ATT" 3500 10)" "1001      "
check "attendance key 3" "$(bytes "$ATT" 7000 10)" "1002      "
check "no temporary files" "$(ls "$DATA" | grep -v '^KQ_RZ_[0-9]*\.LOG$')" "$(printf 'KQ_BZ.DAT\nKQ_GS.DAT\nKQ_JL.DAT\nRD_XX.DAT')"
# Each member the editor added is in the change journal.
check "journaled adds" "$(cat "$DATA"/KQ_RZ_*.LOG | grep -c '"what":"staff_add"')" 2

leave_program "$KQ_PID"
exit $failed
