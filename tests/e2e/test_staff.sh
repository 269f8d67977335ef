#!/usr/bin/env bash
# The staff editor in the real program, driven by the keyboard: "员工记录" is
# opened from the main menu on a freshly defined system, the work password
# is given, two members are added and the editor is left through "退 出";
# both files must then hold the two members, compacted, with their headers.
# Usage: bash test_staff.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
KQ="$BUILD/bin/kq"
[ -x "$KQ" ] || { echo "missing $KQ" >&2; exit 1; }

WORK=$(mktemp -d)
HOME_DIR="$WORK/home"
DATA="$WORK/KQ_Base"
mkdir -p "$HOME_DIR" "$DATA"
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" LANG=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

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

# A system as its definition leaves it: the parameters with the work
# password "abc" and no card reader, the data directory WORK/KQ_Base with
# its empty files and the notice file.
{
  text 20 测试单位; zeros 8; text 10 abc; zeros 30
  text 68 "$WORK"; text 20 KQ_Base
  int16 25
  text 10 8:00; text 10 12:00; text 10 14:00; text 10 18:00
  int16 -10; zeros 4; int16 600; int16 0; int16 0; zeros 4
} >"$HOME_DIR/SYS_KQ.DAT"
[ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" -eq 214 ] || fail "SYS_KQ.DAT is not 214 bytes"
printf '[Installation]\nOrgName=测试单位\nUserSerial=0042\n' >"$HOME_DIR/kq.ini"
: >"$DATA/RD_XX.DAT"
: >"$DATA/KQ_JL.DAT"
: >"$DATA/KQ_BZ.DAT"
printf '""\r\n' >"$DATA/KQ_GS.DAT"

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
# xdotool types a character that has no key by mapping a spare key for a
# moment; the program reads the new map only after the event arrives. A slow
# pace leaves the map in place long enough.
hanzi() { xdotool type --delay 600 "$1"; }
enter() { for _ in $(seq "$1"); do xdotool key --delay 30 Return; done; }

start_program() {
  "$KQ" --home "$HOME_DIR" >"$WORK/program.log" 2>&1 &
  KQ_PID=$!
  PIDS+=("$KQ_PID")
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
sleep 0.3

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

if [ -n "${KQ_E2E_SHOT:-}" ]; then
  import -window root "$KQ_E2E_SHOT"
fi

# Leave: from the name box to "新增", then Tab to "退 出".
enter 12
xdotool key --delay 50 Tab Tab Tab space
gone "员工记录" || fail "the editor did not close"
kill -0 "$KQ_PID" 2>/dev/null || fail "the program ended with the editor"

hex() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -d ' \n'; }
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
check "record 3 date" "$(dd if="$STAFF" bs=1 skip=$((244 + 70)) count=8 2>/dev/null)" "2001-5-6"
check "record 3 number" "$(dd if="$STAFF" bs=1 skip=$((244 + 82)) count=4 2>/dev/null)" "1002"
check "record 3 pair" "$(hex "$STAFF" $((244 + 120)) 2)" 0300
check "attendance file size" "$(stat -c %s "$ATT")" 10500
check "attendance header" "$(dd if="$ATT" bs=1 count=10 2>/dev/null)" "3         "
check "attendance key 2" "$(dd if="$ATT" bs=1 skip=3500 count=10 2>/dev/null)" "1001      "
check "attendance key 3" "$(dd if="$ATT" bs=1 skip=7000 count=10 2>/dev/null)" "1002      "
check "no temporary files" "$(ls "$DATA")" "$(printf 'KQ_BZ.DAT\nKQ_GS.DAT\nKQ_JL.DAT\nRD_XX.DAT')"

# The menu's exit hot-spot (2880,1320 size 3375 x 450) ends the program.
click "$MENU" 4500 1540
for _ in $(seq 100); do kill -0 "$KQ_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$KQ_PID" 2>/dev/null && fail "the exit hot-spot did not end the program"
wait "$KQ_PID" || fail "the program ended with an error"
exit $failed
