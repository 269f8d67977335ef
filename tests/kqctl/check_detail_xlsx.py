#!/usr/bin/python3
"""Reads the detail workbook written by kqctl with openpyxl (not the library
that wrote it) and compares its cells with `kqctl detail --format json`:
text cells for staff numbers and marks, number cells for the counts, and a
page set up to print."""
import json
import os
import subprocess
import sys
import tempfile

import openpyxl

KQCTL = sys.argv[1]
TODAY = "2024-03-27"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def kqctl(*args):
    done = subprocess.run([KQCTL, *args], capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"kqctl {' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout


with tempfile.TemporaryDirectory() as tmp:
    home = os.path.join(tmp, "demo")
    kqctl("demo", "--home", home, "--today", TODAY)
    book_path = os.path.join(tmp, "detail.xlsx")
    kqctl("detail", "3", "--home", home, "--today", TODAY, "--format", "xlsx", "--output", book_path)
    report = json.loads(kqctl("detail", "3", "--home", home, "--today", TODAY, "--format", "json"))
    book = openpyxl.load_workbook(book_path)
    departments = report["departments"]
    check(len(book.worksheets) == len(departments), f"{len(book.worksheets)} sheets")
    for sheet, department in zip(book.worksheets, departments):
        what = department["department"]
        days = department["days"]
        check(sheet.title == what, f"{what}: title {sheet.title!r}")
        check(sheet.page_setup.orientation == "landscape" and int(sheet.page_setup.paperSize) == 9,
              f"{what}: page {sheet.page_setup.orientation} {sheet.page_setup.paperSize}")
        # A width of one page is the default, and may be left unwritten.
        check(sheet.page_setup.fitToWidth in (None, 1) and sheet.page_setup.fitToHeight == 0
              and sheet.sheet_properties.pageSetUpPr.fitToPage, f"{what}: not fitted to the width")
        check(sheet.print_title_rows in ("3:4", "$3:$4"), f"{what}: repeated rows {sheet.print_title_rows!r}")
        for i, day in enumerate(days):
            date = sheet.cell(row=3, column=3 + i).value
            check(date == int(day["date"][-2:]), f"{what}: day {i + 1} heading {date!r}")
        for r, member in enumerate(department["members"]):
            row = 5 + r
            number = sheet.cell(row=row, column=1)
            check(number.data_type == "s" and number.value == member["staff_number"],
                  f"{what} row {row}: number {number.value!r}")
            for i, mark in enumerate(member["marks"]):
                cell = sheet.cell(row=row, column=3 + i)
                wanted = mark + ("*" if days[i]["date"] in member["corrected"] else "")
                check(cell.data_type == "s" and cell.value == wanted,
                      f"{what} {cell.coordinate}: {cell.value!r} != {wanted!r}")
            for c, key in enumerate(["normal", "late", "early", "vacancy", "absence"]):
                cell = sheet.cell(row=row, column=3 + len(days) + c)
                check(cell.data_type == "n" and cell.value == member["totals"][key],
                      f"{what} {cell.coordinate}: {cell.value!r}")
        totals_row = 5 + len(department["members"])
        check(sheet.cell(row=totals_row, column=2).value == "部门月计", f"{what}: totals caption")
        texts = [str(c.value) for row in sheet.iter_rows(min_row=totals_row + 1) for c in row if c.value]
        check(any(t.startswith("说明：") for t in texts), f"{what}: no legend")
        for remark in department["remarks"]:
            check(any(remark["text"] in t for t in texts), f"{what}: remark {remark['text']!r} missing")
    print(f"{len(departments)} sheets compared")

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
