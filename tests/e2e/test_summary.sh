#!/usr/bin/env bash
# The monthly summary in the real program: the demonstration organisation on
# 20 March 2024, "汇总打印" opened from the main menu behind the work
# password, the first department and month 3 chosen, the department's month
# exported as CSV through the file dialog; the file must be byte for byte
# what `kqctl summary 3 --department D --format csv` writes for the same day.
# Usage: bash test_summary.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
KQCTL="$BUILD/bin/kqctl"
TODAY=2024-03-20

"$KQCTL" demo --home "$HOME_DIR" --today "$TODAY" --password 1234 >/dev/null || fail "no demo organisation"
DEPARTMENT=$("$KQCTL" summary 3 --home "$HOME_DIR" --today "$TODAY" --format json |
  /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["department_totals"][0]["department"])')

start_program() { start_program_faked "$TODAY 10:00:00" "$KQ" --home "$HOME_DIR"; }
start_x_and_program

# "汇总打印" sits at 3645,3525 twips in the menu.
click "$MENU" $((3645 + 130)) $((3525 + 75))
GATE=$(window "工作码") || fail "no password gate"
WIN=$(window "汇总打印") || fail "the summary window did not appear"
xdotool windowfocus --sync "$GATE"
xdotool type --delay 40 "1234"
xdotool key Return
gone "工作码" || fail "the gate stayed open"

# The department list (990,6660) and the month list (4575,6660): the first
# department, then the third month.
pick_from_list "$WIN" 1500 6800 Home Return
pick_from_list "$WIN" 5000 6800 Home Down Down Return
[ -n "${KQ_E2E_SHOT:-}" ] && import -window root "$KQ_E2E_SHOT"

# "导 出" (7410,6560): the file dialog takes the whole path.
OUT="$WORK/summary.csv"
click "$WIN" 7890 6785
DIALOG=$(window "导出月汇总") || fail "no file dialog"
xdotool windowfocus --sync "$DIALOG"
xdotool key ctrl+a
xdotool type --delay 20 "$OUT"
xdotool key Return
wait_for 10 test -s "$OUT" || fail "nothing exported"
# The program says where it wrote, in a box of its own title; OK closes it.
note_boxes() { xdotool search --onlyvisible --name '^考勤管理系统$' 2>/dev/null | grep -vx "$MENU" || true; }
note_shown() { [ -n "$(note_boxes)" ]; }
note_gone() { [ -z "$(note_boxes)" ]; }
wait_for 10 note_shown || fail "no word of where the file went"
xdotool windowfocus --sync "$(note_boxes | head -n1)"
xdotool key Return
wait_for 10 note_gone || fail "the export's note stayed open"

"$KQCTL" summary 3 --home "$HOME_DIR" --today "$TODAY" --department "$DEPARTMENT" --format csv >"$WORK/kqctl.csv"
cmp "$OUT" "$WORK/kqctl.csv" || fail "the export differs from kqctl: $(diff <(cat "$OUT") "$WORK/kqctl.csv" | head -5)"

# "结 束" (8490,6560) returns to the menu.
click "$WIN" 8970 6785
gone "汇总打印" || fail "the summary window did not close"
leave_program "$FAKETIME_PID"
echo "PASS: $DEPARTMENT month 3 exported as kqctl writes it ($(wc -l <"$OUT") lines)"
