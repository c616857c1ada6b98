#!/usr/bin/python3
"""The Python side of workbook_bench: reading a list as a user's own script
would, every cell touched.

usage: workbook_readers.py openpyxl FILE.xlsx           (read-only mode, the fast one)
       workbook_readers.py csv FILE.csv ENCODING        (the csv module)
Prints the number of rows read.
"""
import csv
import sys


def main():
    what = sys.argv[1]
    rows = 0
    if what == "openpyxl":
        import openpyxl
        wb = openpyxl.load_workbook(sys.argv[2], read_only=True)
        for row in wb.worksheets[0].iter_rows(values_only=True):
            rows += 1
    else:
        with open(sys.argv[2], encoding=sys.argv[3], newline="") as f:
            for row in csv.reader(f):
                rows += 1
    print(rows)


if __name__ == "__main__":
    main()
