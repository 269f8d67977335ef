#!/usr/bin/env bash
# The clock-in terminal end to end: the window on its own X server with the
# clock set to 7:58 on 10 March 2023, a defined system with two staff, one
# punch typed and one by card through a pseudo-terminal, then the exit.
# Checks the status bits and the last-close header in KQ_JL.DAT.
# Usage: test_terminal.sh BUILD_DIR   (KQ_E2E_SHOT=FILE keeps a screenshot)
set -euo pipefail
build=$(cd "$1" && pwd)
prog=$build/bin/kq_terminal_launcher
[ -x "$prog" ] || { echo "missing $prog" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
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

home=$work/home
mkdir -p "$home" "$work/data"
{
  text 20 测试单位; zeros 8; text 10 abc; zeros 30
  text 68 "$work"; text 20 data
  int16 25
  text 10 8:00; text 10 12:00; text 10 14:00; text 10 18:00
  int16 -10; zeros 4; int16 600; int16 1; int16 0; zeros 4
} >"$home/SYS_KQ.DAT"
[ "$(stat -c %s "$home/SYS_KQ.DAT")" -eq 214 ] || fail "SYS_KQ.DAT is not 214 bytes"

staff() { # NUMBER NAME RECORDNO
  text 8 "$2"; text 8 汉; text 2 男; text 16 ''; text 12 ''; text 12 ''; text 12 ''
  text 12 2003-9-1; text 12 "$1"; text 12 ''; text 12 办公室; int16 1; int16 "$3"
}
{ zeros 120; int16 3; staff 1001 张三 2; staff 100000 李四 3; } >"$work/data/RD_XX.DAT"
{ zeros 3500; text 10 1001; zeros 3490; text 10 100000; zeros 3490; } >"$work/data/KQ_JL.DAT"

# word RECORD: today's status word (10 March with cutoff 25: position 13 of month 3).
word() { od -An -t d4 -j $((($1 - 1) * 3500 + 20 + 4 * (13 * 13 + 3))) -N 4 "$work/data/KQ_JL.DAT" | tr -d ' '; }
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
socat pty,raw,echo=0,link="$work/reader" pty,raw,echo=0,link="$work/card" 2>"$work/socat.log" &
pids+=($!)
wait_for 10 test -e "$work/card" || fail "no pseudo-terminal"

# --- the X server and the program ------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

LANG=C.UTF-8 faketime '2023-03-10 07:58:00' "$prog" --home "$home" --com 1="$work/reader" \
  >"$work/program.log" 2>&1 &
prog_pid=$!
pids+=($prog_pid)

window=""
find_window() { window=$(xdotool search --onlyvisible --name '每日登录' 2>/dev/null | head -n1) && [ -n "$window" ]; }
wait_for 20 find_window || fail "the clock-in window did not appear"

# Typed: the window takes punches from its first tick on; until then what is
# typed is dropped, so type again until the bit is there.
punched_by_keyboard() {
  xdotool windowfocus --sync "$window" type --delay 30 1001
  xdotool key Return
  wait_for 2 word_is 2 1
}
wait_for 20 punched_by_keyboard || fail "the typed punch was not recorded (word $(word 2))"

# By card: the reader's frame for card 100000.
printf '\x02\x0a\x00\x00\x01\x86\xa0' >"$work/card"
wait_for 10 word_is 3 1 || fail "the card punch was not recorded (word $(word 3))"

if [ -n "${KQ_E2E_SHOT:-}" ]; then
  import -window root "$KQ_E2E_SHOT"
fi

# A duplicate changes nothing.
xdotool windowfocus --sync "$window" type --delay 30 1001
xdotool key Return
sleep 0.5
[ "$(word 2)" = 1 ] || fail "a duplicate changed the word to $(word 2)"

# The exit: a click on the background closes the window and the program.
xdotool mousemove --window "$window" 5 5 click 1
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end"
key=$(head -c 10 "$work/data/KQ_JL.DAT" | tr -d ' ')
date=$(od -An -t f8 -j 10 -N 8 "$work/data/KQ_JL.DAT" | tr -d ' ')
[ "$date" = 44995 ] || fail "last-close date $date, not 10 March 2023"
# The last-close time lies between 7:58 and 8:10.
secs=${key%%.*}
[ "$secs" -ge 28680 ] && [ "$secs" -le 29400 ] || fail "last-close time $key"
echo "PASS: typed and card punches recorded, last close $key on day $date"
