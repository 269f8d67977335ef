#!/usr/bin/python3
"""Reads the summary workbook written by kqctl with openpyxl (not the library
that wrote it) and compares every cell with `kqctl summary --format json`."""
import json
import os
import subprocess
import sys
import tempfile

import openpyxl

KQCTL = sys.argv[1]
TODAY = "2024-03-27"  # the demo's day: month 3 has ended, month 4 is under way


def kqctl(*args):
    done = subprocess.run([KQCTL, *args], capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"kqctl {' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout


def short_date(iso):
    y, m, d = (int(p) for p in iso.split("-"))
    return f"{y}-{m}-{d}"


def close(a, b):
    return abs(a - b) <= 1e-12 * max(1.0, abs(b))


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def compare_counts(sheet, row, wanted, what):
    for col, key in enumerate(["normal", "late", "early", "vacancy", "absence"], start=3):
        cell = sheet.cell(row=row, column=col)
        check(cell.data_type == "n" and cell.value == wanted[key],
              f"{what} {key}: {cell.value!r} != {wanted[key]!r}")
    rate = sheet.cell(row=row, column=8)
    if wanted["rate"] is None:
        check(rate.value is None, f"{what} rate: {rate.value!r} should be blank")
    else:
        check(isinstance(rate.value, (int, float)) and close(rate.value, wanted["rate"] / 100),
              f"{what} rate: {rate.value!r} != {wanted['rate'] / 100!r}")
    check(rate.number_format == "0.0%", f"{what} rate format {rate.number_format!r}")


with tempfile.TemporaryDirectory() as tmp:
    home = os.path.join(tmp, "demo")
    kqctl("demo", "--home", home, "--today", TODAY)
    org = ""
    with open(os.path.join(home, "kq.ini"), encoding="utf-8") as ini:
        for line in ini:
            if line.lower().startswith("orgname="):
                org = line.split("=", 1)[1].strip()
    for month in ("3", "4"):
        book_path = os.path.join(tmp, f"summary_{month}.xlsx")
        kqctl("summary", month, "--home", home, "--today", TODAY, "--format", "xlsx", "--output", book_path)
        report = json.loads(kqctl("summary", month, "--home", home, "--today", TODAY, "--format", "json"))
        book = openpyxl.load_workbook(book_path)
        journal = json.loads(kqctl("journal", "verify", "--home", home, "--format", "json"))
        departments = report["department_totals"]
        check(len(book.worksheets) == len(departments),
              f"{len(book.worksheets)} sheets for {len(departments)} departments")
        period = f"{short_date(report['first_day'])} 至 {short_date(report['last_day'])}"
        for sheet, department in zip(book.worksheets, departments):
            name = department["department"]
            what = f"month {month} {name}"
            check(sheet.title == name, f"{what}: sheet title {sheet.title!r}")
            check(org and org in str(sheet["A1"].value), f"{what}: A1 {sheet['A1'].value!r}")
            subtitle = str(sheet["A2"].value)
            check(name in subtitle and period in subtitle
                  and f"{report['year']}年{report['month']}月" in subtitle, f"{what}: A2 {subtitle!r}")
            headings = [sheet.cell(row=3, column=c).value for c in range(1, 9)]
            check(headings == ["职工工号", "名称", "正常", "迟到", "早退", "空缺", "缺勤", "全勤率"],
                  f"{what}: headings {headings}")
            members = [r for r in report["rows"] if r["department"] == name]
            check(len(members) == department["members"], f"{what}: member count")
            for i, member in enumerate(members):
                row = 4 + i
                number = sheet.cell(row=row, column=1)
                check(number.data_type == "s" and number.value == member["staff_number"],
                      f"{what} row {row}: number {number.value!r}")
                check(sheet.cell(row=row, column=2).value == member["name"], f"{what} row {row}: name")
                compare_counts(sheet, row, member, f"{what} row {row}")
            totals_row = 4 + len(members)
            check(sheet.cell(row=totals_row, column=1).value is None, f"{what}: totals A")
            check(sheet.cell(row=totals_row, column=2).value == "部门月计", f"{what}: totals caption")
            compare_counts(sheet, totals_row, department, f"{what} totals")
            # Two rows below the totals, and at the foot of every printed
            # page: where the change journal stood when the workbook was made.
            mark = f"更改日志 第 {journal['last_seq']} 条 {journal['last_h'][:8]}"
            check(sheet.cell(row=totals_row + 2, column=1).value == mark,
                  f"{what}: journal mark {sheet.cell(row=totals_row + 2, column=1).value!r}, not {mark!r}")
            check(mark in str(sheet.oddFooter.left.text), f"{what}: footer {sheet.oddFooter.left.text!r}")
            check(sheet.max_row == totals_row + 2 and sheet.max_column == 8,
                  f"{what}: {sheet.max_row} rows, {sheet.max_column} columns")
            check(int(sheet.page_setup.paperSize) == 9 and sheet.page_setup.orientation == "portrait",
                  f"{what}: page setup {sheet.page_setup.paperSize} {sheet.page_setup.orientation}")
            check(sheet.column_dimensions["B"].width >= 12, f"{what}: name column width")
        print(f"month {month}: {len(departments)} sheets, {len(report['rows'])} members compared")

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
