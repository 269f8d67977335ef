#!/usr/bin/env bash
# KQ_QUIT_WHEN_SHOWN, set by ./benchmark to time the start-up: the program
# shows its main menu as always and then ends by itself, with success. On a
# first start the program directory is made first, as without it.
# Usage: bash test_quit_when_shown.sh BUILD_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "${1:-}"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
unset DBUS_SESSION_BUS_ADDRESS

start_x || fail "Xvfb did not start"
# The X server can turn a new client away in the moment it connects: then
# the program starts again.
for attempt in 1 2 3; do
  KQ_QUIT_WHEN_SHOWN=1 "$KQ" --home "$HOME_DIR" >"$WORK/program.log" 2>&1 &
  KQ_PID=$!
  PIDS+=("$KQ_PID")
  wait_for 30 ended "$KQ_PID" || fail "the program did not end once its main menu was shown"
  if wait "$KQ_PID"; then
    break
  fi
  grep -q 'could not connect to display' "$WORK/program.log" && [ "$attempt" -lt 3 ] ||
    fail "the program ended with an error"
done
[ "$(stat -c %s "$HOME_DIR/SYS_KQ.DAT")" -eq 214 ] || fail "the program directory was not made"
echo "PASS: KQ_QUIT_WHEN_SHOWN ends the program after its main menu"
