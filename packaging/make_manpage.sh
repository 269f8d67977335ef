#!/usr/bin/env bash
# make_manpage.sh KQCTL VERSION OUTPUT: the manual page of kqctl, made from
# its own --help so that the two never disagree.
set -euo pipefail
kqctl=$1 version=$2 output=$3
help=$("$kqctl" --help)
{
  printf '.TH KQCTL 1 "" "kqctl %s" "User Commands"\n' "$version"
  printf '.SH NAME\nkqctl \\- 考勤管理系统的命令行工具（报表、检查、导入、示范单位）\n'
  printf '.SH SYNOPSIS\n.B kqctl\n\\fIcommand\\fR [\\fIarguments\\fR] [\\fIoptions\\fR]\n'
  printf '.SH DESCRIPTION\n.nf\n'
  # Backslashes doubled, and lines that start with a dot or a quote escaped,
  # so the help text stays text.
  printf '%s\n' "$help" | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n'
  printf '.SH ENVIRONMENT\n.TP\n.B KQ_HOME\n程序目录，未给出 \\-\\-home 时使用。\n'
  printf '.SH FILES\n.TP\n.I ~/.local/share/kq\n未给出 \\-\\-home 且未设 KQ_HOME 时的程序目录。\n'
  printf '.SH SEE ALSO\n.BR kq (1)\n'
} >"$output.tmp"
mv "$output.tmp" "$output"
