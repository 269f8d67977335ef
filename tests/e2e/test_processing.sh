#!/usr/bin/env bash
# The processing window in the real program on the demonstration
# organisation: "考勤处理" is opened from the main menu behind the work
# password, a member is looked up, a day of today's attendance month is
# opened with a double click and "@上 补卡" is saved with Enter; `kqctl month`
# must then show the remark, its correction and the corrected counts.
# Usage: bash test_processing.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
KQCTL="$BUILD/bin/kqctl"
PY=/usr/bin/python3
MEMBER=1002

"$KQCTL" demo --home "$HOME_DIR" >"$WORK/demo.log" 2>&1 || fail "kqctl demo: $(cat "$WORK/demo.log")"

# Today's attendance month as the tool reads it (cutoff 25 in the demo).
month_json() { "$KQCTL" month "$MEMBER" "$1" --home "$HOME_DIR" --format json; }
INDEX=$($PY -c '
import datetime
t = datetime.date.today()
print(t.month % 12 + 1 if t.day > 25 else t.month)')
month_json "$INDEX" >"$WORK/before.json" || fail "kqctl month before"

# The day to correct: a past working day without remark whose morning lacks
# a punch on time, else any past working day without remark, else today; its
# cell is the weekday of the month's first day plus its position - 1.
read -r CELL DATE < <($PY - "$WORK/before.json" <<'EOF'
import datetime, json, sys
days = json.load(open(sys.argv[1]))["days"]
today = datetime.date.today().isoformat()
free = [d for d in days if d["remark"] is None and d["date"] <= today]
past = [d for d in free if not d["rest_day"] and d["date"] < today]
faulty = [d for d in past if d["word"] & 5 != 5 or d["word"] & (2 | 8 | 256)]
pick = (faulty or past or free)[-1]
print(days[0]["weekday"] + pick["position"] - 1, pick["date"])
EOF
)
[ -n "$CELL" ] || fail "no day to correct"
echo "correcting $DATE in cell $CELL"

hanzi() { xdotool type --delay 600 "$1"; }

start_x_and_program

# "考勤处理" sits at 2520,3540 twips in the menu.
click "$MENU" $((2520 + 130)) $((3540 + 75))
GATE=$(window "工作码") || fail "no password gate"
WIN=$(window "考勤处理") || fail "the processing window did not appear"
xdotool windowfocus --sync "$GATE"
xdotool type --delay 40 "1234"
xdotool key Return
gone "工作码" || fail "the gate stayed open"

# The staff number box (Text1) at 420,2520 size 1620 x 450.
xdotool windowfocus --sync "$WIN"
click "$WIN" 1230 2745
xdotool type --delay 40 "$MEMBER"
xdotool key Return

# The cell: columns and rows of the grid, 480 x 444 twips.
COLUMNS=(2412 3000 3576 4164 4752 5340 5916)
ROWS=(2148 2640 3132 3624 4140 4632)
X=$(((COLUMNS[CELL % 7] + 240) / 15))
Y=$(((ROWS[CELL / 7] + 222) / 15))
xdotool mousemove --window "$WIN" "$X" "$Y" click --repeat 2 --delay 60 1

# The editor takes the focus with the proposal in it: replace it.
xdotool key ctrl+a
xdotool type --delay 40 "@"
hanzi "上"
xdotool type --delay 40 " "
hanzi "补卡"
if [ -n "${KQ_E2E_SHOT:-}" ]; then
  import -window root "$KQ_E2E_SHOT"
fi
xdotool key Return

stored() {
  month_json "$INDEX" >"$WORK/after.json" 2>/dev/null &&
    $PY - "$WORK/after.json" "$DATE" <<'EOF'
import json, sys
day = [d for d in json.load(open(sys.argv[1]))["days"] if d["date"] == sys.argv[2]][0]
sys.exit(0 if day["remark"] is not None else 1)
EOF
}
wait_for 20 stored || fail "kqctl month shows no remark for $DATE"

# The remark, its correction, and the morning counted as two punches on time.
$PY - "$WORK/before.json" "$WORK/after.json" "$DATE" <<'EOF' || fail "kqctl month disagrees"
import json, sys
def day(path):
    return [d for d in json.load(open(path))["days"] if d["date"] == sys.argv[3]][0]
before, after = day(sys.argv[1]), day(sys.argv[2])
w = after["word"]
f = {k: 1 if w & (1 << (k - 1)) else 0 for k in range(1, 11)}
f.update({1: 1, 3: 1, 2: 0, 4: 0, 9: 0})
absence = f[9] + f[10]
expected = {
    "normal": f[1] + f[3] + f[5] + f[7],
    "late": f[2] + f[6],
    "early": f[4] + f[8],
    "absence": absence,
    "vacancy": (0 if after["rest_day"] else 4) - sum(f[k] for k in range(1, 9)) - 2 * absence,
}
problems = []
if after["remark"] != "@上 补卡":
    problems.append("remark %r" % after["remark"])
if after["correction"] != "@上":
    problems.append("correction %r" % after["correction"])
if after["text"] != before["text"] or after["word"] != before["word"]:
    problems.append("the status changed")
# Today counts nothing until its last punch window has closed.
import datetime
under_way = sys.argv[3] == datetime.date.today().isoformat() and all(after[k] == 0 for k in expected)
for key, value in expected.items():
    if after[key] != value and not under_way:
        problems.append("%s %s, expected %s" % (key, after[key], value))
for p in problems:
    print("FAIL", p, file=sys.stderr)
print("ok   %s: %s -> %s" % (sys.argv[3], {k: before[k] for k in expected}, {k: after[k] for k in expected}))
sys.exit(1 if problems else 0)
EOF

# The remark is on the disk in code page 936, at the end of KQ_BZ.DAT.
DATA="$HOME_DIR/KQDEMO"
[ -d "$DATA" ] || DATA=$(dirname "$(find "$HOME_DIR" -name KQ_BZ.DAT | head -n1)")
TAIL=$(tail -c 8 "$DATA/KQ_BZ.DAT" | od -An -tx1 | tr -d ' \n')
[ "$TAIL" = "40c9cf20b2b9bfa8" ] || fail "KQ_BZ.DAT ends with $TAIL"

# "结束" leaves the window; the menu is usable again.
click "$WIN" $((7800 + 750)) $((6180 + 300))
gone "考勤处理" || fail "the window did not close"
leave_program "$KQ_PID"
