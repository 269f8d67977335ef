#!/usr/bin/env bash
# The Debian package: made by CPack, unpacked into a temporary root, its
# kqctl run against a temporary home, its desktop entries, AppStream data,
# manual page and completion checked.
# Usage: bash test_package.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$WORK"/out/kq_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the Qt libraries are not declared"
dpkg -x "$deb" "$WORK/root"
ROOT="$WORK/root/usr"
for f in bin/kq bin/kqctl share/kq/Vo_sm.TXT share/applications/kq.desktop \
  share/applications/kq-terminal.desktop share/icons/hicolor/scalable/apps/kq.svg \
  share/metainfo/io.github.kq.metainfo.xml share/man/man1/kqctl.1 \
  share/bash-completion/completions/kqctl; do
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

# The manual page carries the help, every command of it.
man -l "$ROOT/share/man/man1/kqctl.1" >"$WORK/man.txt" 2>"$WORK/man.err" || fail "man page: $(cat "$WORK/man.err")"
commands=$("$ROOT/bin/kqctl" --help | sed -n '/^命令:/,/^$/p' | awk '/^  [a-z]/ {print $1}' | sort -u)
[ -n "$commands" ] || fail "no commands in --help"
for c in $commands; do grep -q "^ *$c " "$WORK/man.txt" || fail "man page lacks $c"; done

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
  complete_words kqctl repair --; complete_words kqctl holidays import --; } | sort -u)
for o in $options; do grep -qx -- "$o" <<<"$all" || fail "completion lacks the option $o"; done
[ "$(complete_words kqctl staff '')" = "$(printf 'list\nexport\nimport\ndelete')" ] || fail "staff subcommands"
[ "$(complete_words kqctl --format c)" = csv ] || fail "format values"
echo "PASS: package built, installed kqctl works, entries valid"
