#!/usr/bin/python3
"""Prints a sheet as another reader reads it, for the tests to compare ours
with: cells joined by U+001F, rows ended by U+001E.

Usage: /usr/bin/python3 python_rows.py FILE.xlsx SHEET
       /usr/bin/python3 python_rows.py FILE.csv ENCODING SEPARATOR

An .xlsx is read by openpyxl (read-only), its values shown as a person sees
them in Excel: whole numbers without a point, dates as yyyy-mm-dd.  A text
file is read by Python's csv module.
"""
import csv
import datetime
import sys


def shown(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, float) and v.is_integer() and abs(v) < 1e15:
        return str(int(v))
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m-%d") if v.time() == datetime.time(0) else v.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(v, datetime.time):
        return v.strftime("%H:%M:%S")
    return str(v)


def main():
    path = sys.argv[1]
    if path.endswith(".xlsx"):
        import openpyxl
        wb = openpyxl.load_workbook(path, read_only=True)
        rows = [[shown(v) for v in row] for row in wb[sys.argv[2]].iter_rows(values_only=True)]
    else:
        separator = {"comma": ",", "tab": "\t", "semicolon": ";"}[sys.argv[3]]
        with open(path, encoding=sys.argv[2], newline="") as f:
            rows = list(csv.reader(f, delimiter=separator))
    sys.stdout.buffer.write("".join("\x1f".join(r) + "\x1e" for r in rows).encode("utf-8"))


if __name__ == "__main__":
    main()
