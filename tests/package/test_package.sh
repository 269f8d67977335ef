#!/usr/bin/env bash
# The Debian package: made by CPack, unpacked into a temporary root, its
# kqctl run against a temporary home, its desktop entries, AppStream data,
# manual pages, completion, copyright file and changelog checked; then
# lintian on it, and whether installing it pulls every package the programs
# need at run time.
# Usage: bash test_package.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$WORK"/out/kq_*.deb)
grep -q libqt6widgets6 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the Qt libraries are not declared"
dpkg -x "$deb" "$WORK/root"
ROOT="$WORK/root/usr"
for f in bin/kq bin/kqctl share/kq/Vo_sm.TXT share/applications/kq.desktop \
  share/applications/kq-terminal.desktop share/icons/hicolor/scalable/apps/kq.svg \
  share/metainfo/io.github.kq.metainfo.xml share/man/man1/kq.1.gz share/man/man1/kqctl.1.gz \
  share/bash-completion/completions/kqctl share/doc/kq/copyright share/doc/kq/changelog.gz \
  share/lintian/overrides/kq; do
  [ -e "$ROOT/$f" ] || fail "missing /usr/$f"
done

# The installed kqctl: a demonstration organisation in a fresh home, checked.
export XDG_DATA_HOME="$WORK/xdg"
"$ROOT/bin/kqctl" demo --home "$WORK/home" >"$WORK/demo.log" || fail "kqctl demo: $(cat "$WORK/demo.log")"
"$ROOT/bin/kqctl" check --home "$WORK/home" >"$WORK/check.log" || fail "kqctl check: $(cat "$WORK/check.log")"
# Through KQ_HOME as well, and nothing written beside the installed programs.
KQ_HOME="$WORK/home" "$ROOT/bin/kqctl" check >/dev/null || fail "kqctl check through KQ_HOME"
[ -z "$(ls "$ROOT/bin" | grep -v '^kq$\|^kqctl$')" ] || fail "files written into /usr/bin"

desktop-file-validate "$ROOT"/share/applications/*.desktop || fail "desktop entries"
grep -qx 'Exec=kq --terminal' "$ROOT/share/applications/kq-terminal.desktop" || fail "terminal entry"
grep -qx 'Name\[zh_CN\]=每日登录' "$ROOT/share/applications/kq-terminal.desktop" || fail "terminal entry name"
appstreamcli validate --no-net "$ROOT/share/metainfo/io.github.kq.metainfo.xml" || fail "AppStream data"

# The control fields: a maintainer someone can be reached at, and a synopsis
# that fits a line of apt's lists.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@([^\>]+)\>$ ]] || fail "maintainer \"$maintainer\" is not \"Name <address>\""
case ${BASH_REMATCH[1]} in localhost | localhost.* | *.localdomain) fail "maintainer at ${BASH_REMATCH[1]}" ;; esac
# The first line, read whole: a reader that stops early may kill the writer.
synopsis=$(dpkg-deb -f "$deb" Description | sed -n 1p)
[ -n "$synopsis" ] && [ ${#synopsis} -lt 80 ] || fail "synopsis of ${#synopsis} characters: $synopsis"

# One licence: the copyright file carries LICENSE's text and holders, and the
# AppStream data names the licence LICENSE's first line names.
DOC="$ROOT/share/doc/kq"
title=$(head -n1 "$SOURCE/LICENSE")
holders=$(sed -n 's/^Copyright (c) //p' "$SOURCE/LICENSE")
grep -qx "Copyright: $holders" "$DOC/copyright" || fail "copyright file lacks the holders $holders"
# LICENSE after its copyright line, as the copyright file indents it.
sed '1,/^Copyright (c)/d' "$SOURCE/LICENSE" | sed '/./,$!d' | sed -e 's/^$/./' -e 's/^/ /' >"$WORK/licence.expected"
# The stand-alone License paragraph, less its first line.
awk 'BEGIN {RS = ""} /^License: / {n = split($0, l, "\n"); for (i = 2; i <= n; i++) print l[i]}' \
  "$DOC/copyright" >"$WORK/licence.shipped"
[ -s "$WORK/licence.shipped" ] || fail "copyright file has no licence text"
diff -u "$WORK/licence.expected" "$WORK/licence.shipped" >&2 || fail "copyright file's licence text is not LICENSE's"
spdx=$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$ROOT/share/metainfo/io.github.kq.metainfo.xml")
[[ $title == "$spdx "* ]] || fail "AppStream names the licence \"$spdx\", LICENSE \"$title\""

# The changelog: gzip without name or time, newest entry of this version.
gzip -t "$DOC/changelog.gz" || fail "changelog.gz is not gzip"
[ "$(od -An -tx1 -j3 -N5 "$DOC/changelog.gz" | tr -d ' ')" = 0000000000 ] || fail "changelog.gz keeps a name or a time"
zcat "$DOC/changelog.gz" >"$WORK/changelog"
[ "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's newest entry is not version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-parsechangelog -l "$WORK/changelog" -S Maintainer)" = "$maintainer" ] || fail "changelog signed by another maintainer"

# The manual pages are the references of docs/: kqctl's names every command
# and option of its --help, kq's every option of its own.
man_text() {
  MANWIDTH=200 man -l "$1" 2>"$WORK/man.err" || fail "man page $1: $(cat "$WORK/man.err")"
  [ ! -s "$WORK/man.err" ] || fail "man page $1: $(cat "$WORK/man.err")"
}
man_text "$ROOT/share/man/man1/kqctl.1.gz" >"$WORK/man.txt"
commands=$("$ROOT/bin/kqctl" --help | sed -n '/^命令:/,/^$/p' | awk '/^  [a-z]/ {print $1}' | sort -u)
[ -n "$commands" ] || fail "no commands in --help"
for c in $commands; do grep -Eq "^ *$c( |,|$)" "$WORK/man.txt" || fail "man page kqctl lacks the command $c"; done
for o in $("$ROOT/bin/kqctl" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$o\b" "$WORK/man.txt" || fail "man page kqctl lacks the option $o"
done
man_text "$ROOT/share/man/man1/kq.1.gz" >"$WORK/man-kq.txt"
kq_help=$(QT_QPA_PLATFORM=offscreen "$ROOT/bin/kq" --help) || fail "kq --help"
for o in $(grep -o -- '--[a-z-]*' <<<"$kq_help" | sort -u); do
  grep -q -- "$o\b" "$WORK/man-kq.txt" || fail "man page kq lacks the option $o"
done

# The completion offers every command and the options of --help.
complete_words() { # WORDS...: what completing the last word offers
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kqctl; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$ROOT/share/bash-completion/completions/kqctl" "$@"
}
offered=$(complete_words kqctl '')
for c in $commands; do grep -qx "$c" <<<"$offered" || fail "completion lacks the command $c"; done
options=$("$ROOT/bin/kqctl" --help | grep -o -- '--[a-z-]*' | sort -u)
all=$( { complete_words kqctl --; complete_words kqctl month --; complete_words kqctl summary --
  complete_words kqctl demo --; complete_words kqctl adopt --; complete_words kqctl staff list --; complete_words kqctl staff import --
  complete_words kqctl repair --; complete_words kqctl holidays import --; complete_words kqctl journal list --
  complete_words kqctl month close --; complete_words kqctl month reopen --; complete_words kqctl backup --
} | sort -u)
for o in $options; do grep -qx -- "$o" <<<"$all" || fail "completion lacks the option $o"; done
[ "$(complete_words kqctl staff '')" = "$(printf 'list\nexport\nimport\ndelete')" ] || fail "staff subcommands"
[ "$(complete_words kqctl --format c)" = csv ] || fail "format values"

# Installing the package pulls what the programs load.
python3 "$SOURCE/tests/package/check_runtime_deps.py" "$deb" "$WORK/root" || fail "run-time dependencies"

# lintian, when there: nothing but what the shipped overrides accept, and
# every override under a comment that gives its reason.
OVERRIDES="$ROOT/share/lintian/overrides/kq"
awk '/^#/ {reason = 1; next} /^[[:space:]]*$/ {reason = 0; next}
  !reason {print FILENAME ":" FNR ": override without a reason: " $0; bad = 1} END {exit bad}' "$OVERRIDES" >&2 ||
  fail "lintian overrides"
if command -v lintian >/dev/null; then
  status=0
  lintian --fail-on error,warning --display-info --show-overrides --tag-display-limit 0 "$deb" \
    >"$WORK/lintian.log" 2>&1 || status=$?
  # Exit 2 is tags found, which the lines below name; 1 is lintian failing.
  [ "$status" = 0 ] || [ "$status" = 2 ] || { cat "$WORK/lintian.log" >&2; fail "lintian could not run (exit $status)"; }
  # Errors and warnings, and an override that no longer matches anything.
  grep -E '^(E|W): |^I: [^ ]+: (unused-override|mismatched-override) ' "$WORK/lintian.log" >"$WORK/lintian.bad" || true
  if [ -s "$WORK/lintian.bad" ]; then
    cat "$WORK/lintian.log" >&2
    fail "lintian: $(wc -l <"$WORK/lintian.bad") tags neither mended nor overridden"
  fi
else
  echo "lintian is not installed: the package was not checked by it"
fi
echo "PASS: package built, installed kqctl works, entries, manual pages, copyright, changelog, dependencies and lintian checked"
