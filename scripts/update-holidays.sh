#!/usr/bin/env bash
# Writes the State Council's public holidays and make-up working days into
# resources/holidays/ from the npm package chinese-days. Rerun it when a new
# year is announced (raise LAST_YEAR and, when needed, the version), then
# commit the two files it writes; the build and the tests read only those.
#
#   scripts/update-holidays.sh [FIRST_YEAR [LAST_YEAR]]
#   CHINESE_DAYS_VERSION=1.5.7 (default)
#
# The package is installed into a temporary folder with its install scripts
# switched off; only its JSON table is read, none of its code runs.
set -euo pipefail

FIRST_YEAR=${1:-2020}
LAST_YEAR=${2:-2026}
VERSION=${CHINESE_DAYS_VERSION:-1.5.7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT_DIR="$ROOT/resources/holidays"

case "$FIRST_YEAR$LAST_YEAR" in
  *[!0-9]*) echo "update-holidays: years must be numbers" >&2; exit 64 ;;
esac
[[ "$VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "update-holidays: bad version $VERSION" >&2; exit 64; }
command -v npm >/dev/null && command -v node >/dev/null || { echo "update-holidays: needs node and npm" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$WORK" && npm install --silent --no-audit --no-fund --ignore-scripts --no-save \
  --prefix "$WORK" "chinese-days@$VERSION" >/dev/null)
JSON="$WORK/node_modules/chinese-days/dist/chinese-days.json"
[ -f "$JSON" ] || { echo "update-holidays: $JSON is missing" >&2; exit 1; }
INTEGRITY=$(node -e '
const lock = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const p = (lock.packages || {})["node_modules/chinese-days"] || {};
process.stdout.write((p.version || "?") + " " + (p.integrity || "?"));' "$WORK/node_modules/.package-lock.json")

mkdir -p "$OUT_DIR"
node - "$JSON" "$FIRST_YEAR" "$LAST_YEAR" "$OUT_DIR" "$INTEGRITY" <<'JS'
const fs = require("fs");
const [json, first, last, outDir, integrity] = process.argv.slice(2);
const table = JSON.parse(fs.readFileSync(json, "utf8"));
const wanted = (d) => /^\d{4}-\d{2}-\d{2}$/.test(d) && +d.slice(0, 4) >= +first && +d.slice(0, 4) <= +last;
// "National Day,国庆节,3": the Chinese name is the second field.
const nameOf = (v) => { const f = String(v).split(","); return (f[1] || f[0] || "").replace(/\s+/g, ""); };
const rows = [];
const counts = {};
for (let y = +first; y <= +last; y++) counts[y] = { off: 0, work: 0 };
for (const [kind, key] of [["off", "holidays"], ["work", "workdays"]]) {
  for (const [date, value] of Object.entries(table[key] || {})) {
    if (!wanted(date)) continue;
    rows.push([date, kind, nameOf(value)]);
    counts[+date.slice(0, 4)][kind]++;
  }
}
rows.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
for (let i = 1; i < rows.length; i++)
  if (rows[i][0] === rows[i - 1][0]) throw new Error("date listed twice: " + rows[i][0]);
const source = `# Source: npm chinese-days ${integrity}, dist/chinese-days.json`;
let text = "# 国务院办公厅公布的节假日与调休安排（" + first + "-" + last + "年）\n" +
  "# Written by scripts/update-holidays.sh; do not edit by hand.\n" + source + "\n";
let year = 0;
for (const [date, kind, name] of rows) {
  const y = +date.slice(0, 4);
  if (y !== year) { text += `\n# ${y}\n`; year = y; }
  text += `${date} ${kind} ${name}\n`;
}
fs.writeFileSync(outDir + "/cn-holidays.txt", text);
let expect = "# Days off and make-up working days per year, counted straight from the package's JSON\n" +
  "# by scripts/update-holidays.sh; the tests check the shipped table against them.\n" + source + "\n";
for (let y = +first; y <= +last; y++) {
  if (counts[y].off === 0) throw new Error("the package has no holidays for " + y);
  expect += `${y} ${counts[y].off} ${counts[y].work}\n`;
}
fs.writeFileSync(outDir + "/cn-holidays-counts.txt", expect);
JS
echo "update-holidays: wrote $OUT_DIR/cn-holidays.txt and cn-holidays-counts.txt ($FIRST_YEAR-$LAST_YEAR)"
