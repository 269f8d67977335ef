#!/bin/bash
# Times a punch import whose months go into a yearly copy of the attendance
# file made before a compaction moved every member one record down (the
# slowest way to the copy). Usage: archive_after_compaction.sh KQCTL [N] [yes|no]
# (N members and punches, 2000 by default; "no" leaves the compaction out).
set -e
K=${1:-build/bin/kqctl}
N=${2:-2000}
COMPACT=${3:-yes}
H=$(mktemp -d); trap 'rm -rf "$H"' EXIT
$K demo --home $H --today 2021-4-20 >/dev/null
python3 - "$H" "$N" <<'PY'
import sys
h,n=sys.argv[1],int(sys.argv[2])
with open(h+'/staff.csv','w') as f:
    for i in range(n): f.write(f"职工,,,,,,,2010-5-1,B{i:05d},车间,,0\n")
def punches(name, dates):
    with open(h+'/'+name,'w') as f:
        for d in dates:
            for i in range(n): f.write(f"B{i:05d},{d},8:00\n")
punches('p2021.csv', ['2021-3-10', '2021-4-10'])
punches('p2022-3.csv', ['2022-3-10'])
punches('p2022-4.csv', ['2022-4-10'])
PY
$K staff import $H/staff.csv --home $H --today 2021-4-20 >/dev/null
$K punch import $H/p2021.csv --home $H --today 2021-4-20 >/dev/null || true
$K punch import $H/p2022-3.csv --home $H --today 2022-3-20 >/dev/null || true
if [ "$COMPACT" = yes ]; then
  $K staff delete 1001 --home $H >/dev/null
  $K compact --home $H --today 2022-3-20 >/dev/null
fi
/usr/bin/time -f "$N punches into the archive (compaction: $COMPACT): %e s elapsed, %U s user, %S s system" \
  $K punch import $H/p2022-4.csv --home $H --today 2022-4-20 --format json > $H/out.json || true
python3 -c "import json;d=json.load(open('$H/out.json'));print('recorded',d['recorded'],'archives',d.get('archives'))"
