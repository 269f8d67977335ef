#!/usr/bin/env bash
# A day at the clock-in terminal: the real program from 7:40 to 18:40 on
# Friday 10 March 2023, its clock (libfaketime, read from a file) moved by
# this script KQ_DAY_SPEED times faster than the real one (300 by default,
# some two and a half minutes). Twelve members punch at random moments of
# every part of the day, typed or by card through a pseudo-terminal as the
# reader, some twice, some outside every punch window. Meanwhile the
# program's memory and CPU time are sampled, and its clock on the screen
# must move between any two samples.
# The script holds the program's clock still from the moment a punch is
# sent until the terminal's diary (kq.log) shows it taken, so the punch is
# filed at the moment the plan gives it however slow the machine is, and a
# terminal that stops taking punches fails the test.
# Afterwards every punch must be where the rules put it: the same punches
# given to `kqctl punch import` on a copy of the starting files must give
# the same day words. `kqctl check` must be clean, and the program must have
# said nothing critical.
# Usage: bash test_day.sh BUILD_DIR   (KQ_DAY_SEED=N repeats a day,
# KQ_E2E_SHOT=FILE keeps a screenshot of the terminal at the end)
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
# KQ_DAY_KEEP=DIR keeps the files of the day there.
if [ -n "${KQ_DAY_KEEP:-}" ]; then
  eval "$(declare -f cleanup | sed '1s/^cleanup/e2e_cleanup/')"
  cleanup() {
    mkdir -p "$KQ_DAY_KEEP" && cp -a "$WORK/." "$KQ_DAY_KEEP/" 2>/dev/null || true
    e2e_cleanup
  }
fi
KQCTL="$BUILD/bin/kqctl"
[ -x "$KQCTL" ] || fail "missing $KQCTL"
SPEED="${KQ_DAY_SPEED:-300}"
SEED="${KQ_DAY_SEED:-$(date +%s)}"
RANDOM=$SEED
echo "day seed $SEED, speed x$SPEED"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
unset DBUS_SESSION_BUS_ADDRESS

DATA="$WORK/data"
mkdir -p "$DATA"
sys_kq data 1
printf '[Installation]\nOrgName=测试单位\nUserSerial=0042\n[Serial]\nCOM1=%s\n' "$WORK/reader" \
  >"$HOME_DIR/kq.ini"

# Twelve members 3001..3012 at records 2..13; a card carries the number.
MEMBERS=12
staff() { # NUMBER NAME RECORDNO
  text 8 "$2"; text 8 汉; text 2 男; text 16 ''; text 12 ''; text 12 ''; text 12 ''
  text 12 2003-9-1; text 12 "$1"; text 12 ''; text 12 办公室; int16 1; int16 "$3"
}
{
  zeros 120; int16 $((MEMBERS + 1))
  for i in $(seq "$MEMBERS"); do staff $((3000 + i)) "职工$i" $((i + 1)); done
} >"$DATA/RD_XX.DAT"
{
  zeros 3500
  for i in $(seq "$MEMBERS"); do text 10 $((3000 + i)); zeros 3490; done
} >"$DATA/KQ_JL.DAT"
: >"$DATA/KQ_BZ.DAT"

# The reference: the same files under another program directory, for the import.
REF_HOME="$WORK/refhome"
mkdir -p "$REF_HOME" "$WORK/ref"
HOME_DIR="$REF_HOME" sys_kq ref 0
cp "$DATA/RD_XX.DAT" "$DATA/KQ_JL.DAT" "$DATA/KQ_BZ.DAT" "$WORK/ref/"

# word DIR RECORD: 10 March's word (position 13 of month 3 with cutoff 25).
word() { od -An -t d4 -j $((($2 - 1) * 3500 + 20 + 4 * (13 * 13 + 3))) -N 4 "$1/KQ_JL.DAT" | tr -d ' '; }

# --- the plan of the day ------------------------------------------------------
# The terminal takes punches while a punch window is open; the first tick
# that finds none stops it for the rest of the window's life. So, as an
# office does, it is opened for each part of the day and closed after it:
# at 7:40 (before the first window: it stops at once), then for each of the
# four punch periods. Punches come at random moments of stretches (seconds
# since midnight) two and a half minutes clear of every change of kind; those
# where no window is open are typed at the stopped terminal (its reader is
# shut then) and must leave nothing.
SESSIONS=(
  "0 28080"       # 7:40-7:48, stopped at its first tick
  "28260 30600"   # 7:51-8:30
  "42060 45300"   # 11:41-12:35
  "49860 56400"   # 13:51-15:40
  "63660 99999"   # 17:41 to the end of the day
)
SPANS=(
  "27900 28020 key"       # 7:45-7:47   before the first window: nothing
  "28380 28680 any"       # 7:53-7:58   on time
  "28800 29250 any"       # 8:00-8:07:30 on time
  "29520 29850 any"       # 8:12-8:17:30 late
  "30120 30480 key"       # 8:22-8:28   stopped: nothing
  "42180 42450 any"       # 11:43-11:47:30 early
  "42720 43650 any"       # 11:52-12:07:30 on time
  "44640 45000 key"       # 12:24-12:30 stopped: nothing
  "50100 50850 any"       # 13:55-14:07:30 on time
  "51120 51450 any"       # 14:12-14:17:30 late
  "54000 55800 key"       # 15:00-15:30 stopped: nothing
  "63780 64050 any"       # 17:43-17:47:30 early
  "64320 65250 any"       # 17:52-18:07:30 on time
  "65700 66600 key"       # 18:15-18:30 after the day: nothing
)
PLAN="$WORK/plan"
: >"$PLAN"
for session in "${SESSIONS[@]}"; do
  read -r from to <<<"$session"
  [ "$from" = 0 ] || echo "$from open -" >>"$PLAN"
  [ "$to" = 99999 ] || echo "$to close -" >>"$PLAN"
done
for span in "${SPANS[@]}"; do
  read -r from to kind <<<"$span"
  for _ in 1 2 3 4; do
    at=$((from + (RANDOM * 32768 + RANDOM) % (to - from)))
    member=$((3001 + RANDOM % MEMBERS))
    how=key
    [ "$kind" = any ] && [ $((RANDOM % 2)) = 0 ] && how=card
    echo "$at $how $member $kind" >>"$PLAN"
  done
done
sort -n -o "$PLAN" "$PLAN"
DAY_START=27600 # 7:40
DAY_END=67200   # 18:40

# --- the card reader and the program ----------------------------------------------
socat pty,raw,echo=0,link="$WORK/reader" pty,raw,echo=0,link="$WORK/card" 2>"$WORK/socat.log" &
PIDS+=("$!")
wait_for 10 test -e "$WORK/card" || fail "no pseudo-terminal"

# The program's time is what the clock file says, still until the script
# moves it; its timers run on the real clock, a tick a second.
CLOCK="$WORK/clock"
NOW=$DAY_START
clock_text() { printf '%02d:%02d:%02d' $(($1 / 3600)) $(($1 % 3600 / 60)) $(($1 % 60)); }
set_clock() { # SECONDS since midnight
  printf '2023-03-10 %s\n' "$(clock_text "$1")" >"$CLOCK.new"
  mv "$CLOCK.new" "$CLOCK"
  NOW=$1
}
FAKETIME_LIB=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n1)
[ -n "$FAKETIME_LIB" ] || fail "libfaketime is not installed"
start_program() {
  set_clock "$DAY_START"
  env LD_PRELOAD="$FAKETIME_LIB" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 "$KQ" --home "$HOME_DIR" >"$WORK/program.log" 2>&1 &
  KQ_PID=$!
  PIDS+=("$KQ_PID")
  MENU=$(window "考勤管理系统")
}
start_x_and_program
TICK=$(getconf CLK_TCK)

# The terminal's diary: what it said since line FROM of kq.log.
DIARY="$HOME_DIR/kq.log"
diary_lines() { if [ -f "$DIARY" ]; then wc -l <"$DIARY"; else echo 0; fi; }
said_since() { [ -f "$DIARY" ] && tail -n +"$(($1 + 1))" "$DIARY" | grep -q -- "$2"; }

TERMINAL=""
last_shot=""
# "每日登录" sits at 1410,3525 twips in the menu. The clock stays where it is
# until the terminal's first tick has told whether it takes punches.
open_terminal() {
  local from
  from=$(diary_lines)
  click "$MENU" $((1410 + 130)) $((3525 + 75))
  TERMINAL=$(window "每日登录") || fail "the clock-in window did not appear at $(clock_text "$NOW")"
  wait_for 60 said_since "$from" "kq.terminal: \(taking punches\|stopped\)" ||
    fail "the terminal opened at $(clock_text "$NOW") said nothing of its state"
  last_shot=""
}
# A click on the background closes the window. After a punch period it asks
# whether to mark the absences now: no (that is the processing's own test).
terminal_closed() { # answers the question on the way
  local ask
  hidden "每日登录" && return 0
  ask=$(xdotool search --onlyvisible --name "^ ?登录结束 ?\$" 2>/dev/null | head -n1 || true)
  [ -z "$ask" ] || xdotool windowfocus --sync "$ask" key Escape
  return 1
}
close_terminal() {
  xdotool mousemove --window "$TERMINAL" 5 5 click 1
  wait_for 20 terminal_closed || fail "the clock-in window did not close at $(clock_text "$NOW")"
  kill -0 "$KQ_PID" 2>/dev/null || fail "the program ended with the clock-in window"
  TERMINAL=""
}
open_terminal
first=$(awk '$2 != "open" { print $1; exit }' "$PLAN")
[ "$NOW" -lt "$first" ] || fail "the terminal opened at $(clock_text "$NOW"), after the first punch"

frame() { # the reader's 7-byte frame of card NUMBER
  local v=$1
  printf '%b' "$(printf '\\x02\\x0a\\x00\\x%02x\\x%02x\\x%02x\\x%02x' \
    $((v >> 24 & 255)) $((v >> 16 & 255)) $((v >> 8 & 255)) $((v & 255)))"
}

# --- samples ------------------------------------------------------------------------------
SAMPLES="$WORK/samples"
: >"$SAMPLES"
stalls=0
sample() { # fake time, resident KiB, CPU ticks; and the clock on the screen moved
  local rss cpu shot
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$KQ_PID/status")
  cpu=$(awk '{ print $14 + $15 }' "/proc/$KQ_PID/stat")
  echo "$NOW $rss $cpu $(awk '{ print $1 }' /proc/uptime)" >>"$SAMPLES"
  [ -n "$TERMINAL" ] || return 0
  # The clock label (7044,5940 twips, 1800 x 348) as the screen shows it.
  shot=$(import -window "$TERMINAL" -crop 120x23+469+396 +repage rgb:- 2>/dev/null | md5sum)
  now_real=$(awk '{ print $1 }' /proc/uptime)
  # The label follows the clock on the program's next tick, which a busy
  # machine may hold back for a moment: it has stood still when it showed the
  # same for 5 s while the clock moved on.
  if [ -n "$last_shot" ] && [ "$shot" = "$last_shot" ]; then
    if [ "$NOW" -gt "$shot_now" ] && awk -v a="$shot_real" -v b="$now_real" 'BEGIN { exit !(b - a >= 5) }'; then
      stalls=$((stalls + 1))
      echo "the clock on the screen did not move from $(clock_text "$shot_now") to $(clock_text "$NOW")" >&2
      shot_real=$now_real
      shot_now=$NOW
    fi
  else
    shot_real=$now_real
    shot_now=$NOW
  fi
  last_shot=$shot
}

# --- the day --------------------------------------------------------------------------------
# advance_to T: moves the program's clock on to T, SPEED program seconds for
# each real one however long each step takes, sampling on the way.
next_sample=0
micros() { echo "${EPOCHREALTIME/./}"; }
advance_to() {
  local from=$NOW started next
  started=$(micros)
  while [ "$NOW" -lt "$1" ]; do
    if [ "$SECONDS" -ge "$next_sample" ]; then
      sample
      next_sample=$((SECONDS + 2))
    fi
    next=$((from + ($(micros) - started) * SPEED / 1000000))
    [ "$next" -le "$1" ] || next=$1
    [ "$next" -le "$NOW" ] || set_clock "$next"
    sleep 0.05
  done
}
EVENTS="$WORK/punches.csv"
echo "staff_number,date,time" >"$EVENTS"
last_card=0
while read -r at how member kind; do
  advance_to "$at"
  case "$how" in
    open) open_terminal; echo "$(clock_text "$at") terminal opened"; continue ;;
    close) close_terminal; echo "$(clock_text "$at") terminal closed"; continue ;;
  esac
  from=$(diary_lines)
  if [ "$how" = key ]; then
    xdotool windowfocus --sync "$TERMINAL" key ctrl+a BackSpace type --delay 20 "$member"
    xdotool key Return
  else
    # A reader delivers one card at a time: two frames in one read would be
    # one card (the terminal reads the first and drops the rest).
    until awk -v last="$last_card" '{ exit !($1 - last >= 0.3) }' /proc/uptime; do sleep 0.02; done
    frame "$member" >"$WORK/card"
    last_card=$(awk '{ print $1 }' /proc/uptime)
  fi
  # Inside a punch window the terminal must take it, at the moment planned:
  # the clock stands still until it has. Outside one nothing is to be seen.
  if [ "$kind" = any ]; then
    wait_for 60 said_since "$from" "kq.terminal: punch $member at $(clock_text "$at"): " ||
      fail "the terminal did not take $member's punch ($how) at $(clock_text "$at")"
  fi
  echo "$member,2023-3-10,$(clock_text "$at")" >>"$EVENTS"
  echo "$(clock_text "$at") $member $how"
done <"$PLAN"
advance_to "$DAY_END"
sample
if [ -n "${KQ_E2E_SHOT:-}" ]; then import -window root "$KQ_E2E_SHOT"; fi

close_terminal
leave_program "$KQ_PID"

# --- what the day left ----------------------------------------------------------------------
"$KQCTL" punch import "$EVENTS" --home "$REF_HOME" --today 2023-03-10 --format csv >"$WORK/import.csv" ||
  [ $? = 1 ] || fail "the reference import failed: $(cat "$WORK/import.csv")"
punched=0
wrong=0
for i in $(seq "$MEMBERS"); do
  got=$(($(word "$DATA" $((i + 1))) & 255))
  want=$(($(word "$WORK/ref" $((i + 1))) & 255))
  if [ "$got" != "$want" ]; then
    echo "member $((3000 + i)): day word $got, the rules give $want (plan: $(grep " $((3000 + i)) " "$PLAN" | tr '\n' ';'))" >&2
    wrong=$((wrong + 1))
  fi
  [ "$got" = 0 ] || punched=$((punched + 1))
done
[ "$wrong" = 0 ] || fail "$wrong members' day words are not what the rules give"
[ "$punched" -ge 6 ] || fail "only $punched members have punches: the day did not happen"
"$KQCTL" check --home "$HOME_DIR" --today 2023-03-10 >"$WORK/check.txt" 2>&1 ||
  fail "kqctl check after the day: $(cat "$WORK/check.txt")"

[ "$stalls" = 0 ] || fail "the clock on the screen stood still $stalls times"
! grep -q CRITICAL "$WORK/program.log" || fail "the program said something critical: $(grep CRITICAL "$WORK/program.log" | head -n3)"
# Memory: each opening of the terminal adds a little the first times (the
# window's pictures and fonts); what must not grow is a session from its
# first minutes to its end (ticks, punches, board), nor the last session
# against the one before it.
peak() { awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b && $2 > m { m = $2 } END { print m + 0 }' "$SAMPLES"; }
read -r s3_first < <(awk '$1 >= 50400 { print $2; exit }' "$SAMPLES") # 14:00
s3_peak=$(peak 50400 56400)
s4_peak=$(peak 63660 99999)
growth=$((s4_peak - s3_peak))
within=$((s3_peak - s3_first))
# CPU: the program's share of one core over the day, for the log.
read -r cpu_share < <(awk -v t="$TICK" 'NR == 1 { c = $3; u = $4 } { lc = $3; lu = $4 } END { printf "%d\n", 100 * (lc - c) / t / (lu - u) }' "$SAMPLES")
echo "memory: ${s3_first} KiB at 14:00, at most ${s3_peak} KiB until 15:40, at most ${s4_peak} KiB after 17:41; CPU ${cpu_share}% of a core at x$SPEED; $(wc -l <"$SAMPLES") samples"
[ "$within" -le 1024 ] || fail "the program grew by $within KiB in the afternoon session"
[ "$growth" -le 1024 ] || fail "the program grew by $growth KiB from the afternoon to the evening session"
# The CPU share is printed, not judged: it follows the machine's load, and
# speed is measured by the benchmarks.
echo "PASS: a day of $(($(wc -l <"$EVENTS") - 1)) punches at x$SPEED, $punched members punched, every word as the rules give it, check clean"
