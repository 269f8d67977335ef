#!/usr/bin/python3
"""The staff register through a spreadsheet and back: exported by kqctl as a
workbook, loaded and saved by openpyxl (a library other than the one that
wrote it; LibreOffice as well when it is installed), imported into an empty
register, which must then hold exactly the bytes of the first one. A number
that a spreadsheet made of a staff number is refused with its row."""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

KQCTL = sys.argv[1]
TODAY = "2024-03-27"

KEYS = ["name", "ethnicity", "sex", "id_number", "education", "speciality", "contact",
        "seniority_date", "staff_number", "department", "post", "wage_grade"]
# What a spreadsheet damages in a CSV file: leading zeros, 18-digit identity
# numbers, numbers that look like dates or formulas; besides, whole names
# longer than the staff record's field and a space inside a staff number.
MEMBERS = [
    ["张三", "汉", "男", "110101199002021011", "大学", "会计", "013800000000", "2003-9-1", "007",
     "财务科", "科员", "3"],
    ["欧阳娜娜娜", "汉", "女", "11010119900202101X", "", "", "0571-8888", "2010-01-05", "0202",
     "办公室", "主任", "12"],
    ["李四", "回", "男", "", "中专", "", "1E5", "1999年9月1日", "1 2 3", "办公室", "", "0"],
    ["王五", "", "", "110101199002021011", "", "", "=1+1", "2020/3/4", "000000000012", "车间", "", "-2"],
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def kqctl(*args, ok=(0,)):
    done = subprocess.run([KQCTL, *args], capture_output=True, check=False)
    if done.returncode not in ok:
        sys.exit(f"kqctl {' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done


def read(path):
    with open(path, "rb") as f:
        return f.read()


def data_dir(home):
    """The folder of the home that holds the register."""
    for folder, _, files in os.walk(home):
        if "RD_XX.DAT" in files:
            return folder
    sys.exit(f"no register under {home}")


def empty_home(tmp, name):
    """A defined system whose register holds no one."""
    home = os.path.join(tmp, name)
    kqctl("demo", "--home", home, "--today", TODAY)
    for f in os.listdir(data_dir(home)):
        if f.upper() in ("RD_XX.DAT", "KQ_JL.DAT", "KQ_BZ.DAT"):
            open(os.path.join(data_dir(home), f), "wb").close()
    return home


def same_register(a, b, what):
    for name in ("RD_XX.DAT", "KQ_JL.DAT"):
        first = read(os.path.join(data_dir(a), name))
        second = read(os.path.join(data_dir(b), name))
        check(len(first) > 2 * 122 and first == second,
              f"{what}: {name} differs ({len(first)} and {len(second)} bytes)")


def round_trip(tmp, original, book, what):
    home = empty_home(tmp, f"copy_{what}")
    done = kqctl("staff", "import", book, "--home", home, "--today", TODAY, ok=(0, 1, 2))
    check(done.returncode == 0, f"{what}: import exit {done.returncode}: {done.stdout.decode()}"
                                f"{done.stderr.decode()}")
    same_register(original, home, what)


with tempfile.TemporaryDirectory() as tmp:
    original = empty_home(tmp, "original")
    csv_path = os.path.join(tmp, "members.csv")
    with open(csv_path, "w", encoding="utf-8", newline="") as f:
        f.write(",".join(KEYS) + "\r\n")
        for member in MEMBERS:
            f.write(",".join(member) + "\r\n")
    kqctl("staff", "import", csv_path, "--home", original, "--today", TODAY)
    # The demo's own members too, for a register of some size.
    demo = os.path.join(tmp, "demo")
    kqctl("demo", "--home", demo, "--today", TODAY)
    demo_csv = os.path.join(tmp, "demo.csv")
    kqctl("staff", "export", "--home", demo, "--output", demo_csv)
    kqctl("staff", "import", demo_csv, "--home", original, "--today", TODAY, ok=(0, 1))

    exported = os.path.join(tmp, "staff.xlsx")
    kqctl("staff", "export", "--home", original, "--format", "xlsx", "--output", exported)
    book = openpyxl.load_workbook(exported)
    check(len(book.worksheets) == 1, f"{len(book.worksheets)} worksheets")
    sheet = book.worksheets[0]
    for letter in "ABCDEFGHIJKL":
        check(sheet.column_dimensions[letter].number_format == "@",
              f"column {letter} is not formatted as text: rows typed in later would not be")
    headings = [c.value for c in sheet[1]]
    check(headings[:3] == ["姓名", "民族", "性别"] and len(headings) == 12, f"headings {headings}")
    numbers = {}
    for row in sheet.iter_rows(min_row=2):
        for cell in row:
            check(cell.value is None or cell.data_type == "s",
                  f"{cell.coordinate} {cell.value!r} is of type {cell.data_type}")
            # Formatted as text, so that what is typed over it stays text.
            check(cell.number_format == "@", f"{cell.coordinate} has the format {cell.number_format!r}")
        numbers[row[8].value] = row
    for member in MEMBERS:
        row = numbers.get(member[8])
        check(row is not None, f"staff number {member[8]!r} not exported")
        if row is not None:
            check(row[3].value == (member[3] or None) and row[6].value == (member[6] or None),
                  f"{member[8]}: identity {row[3].value!r}, contact {row[6].value!r}")

    saved = os.path.join(tmp, "saved.xlsx")
    book.save(saved)
    round_trip(tmp, original, saved, "openpyxl")

    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice:
        out = os.path.join(tmp, "lo")
        os.makedirs(out)
        done = subprocess.run([soffice, "--headless", f"-env:UserInstallation=file://{tmp}/lo-profile",
                               "--convert-to", "xlsx", "--outdir", out, saved],
                              capture_output=True, check=False, timeout=300)
        check(done.returncode == 0, f"LibreOffice: {done.stderr.decode()}")
        if done.returncode == 0:
            round_trip(tmp, original, os.path.join(out, "saved.xlsx"), "LibreOffice")
    else:
        print("LibreOffice is not installed: its round trip is left out")

    # A staff number typed into a spreadsheet as a number: refused, and the
    # row named, before anything is written.
    for row, value in ((3, 7), (4, 110101199002021011)):
        damaged = openpyxl.load_workbook(saved)
        damaged.worksheets[0].cell(row=row, column=9).value = value
        damaged_path = os.path.join(tmp, f"damaged{row}.xlsx")
        damaged.save(damaged_path)
        home = empty_home(tmp, f"damaged{row}")
        before = read(os.path.join(data_dir(home), "RD_XX.DAT"))
        done = kqctl("staff", "import", damaged_path, "--home", home, "--today", TODAY, ok=(0, 1, 2))
        message = done.stderr.decode()
        check(done.returncode == 2 and f"第 {row} 行" in message and "职工工号" in message,
              f"number {value} in row {row}: exit {done.returncode}, {message!r}")
        check(read(os.path.join(data_dir(home), "RD_XX.DAT")) == before, f"row {row}: register changed")

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
