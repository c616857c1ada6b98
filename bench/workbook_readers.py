#!/usr/bin/python3
"""The Python side of workbook_bench: writing its .xlsx with openpyxl, and
reading a list as a user's own script would, every cell touched.

usage: workbook_readers.py write-xlsx IN.csv OUT.xlsx   (UTF-8 CSV; 手机 and 数量 become numbers)
       workbook_readers.py openpyxl FILE.xlsx           (read-only mode, the fast one)
       workbook_readers.py csv FILE.csv ENCODING        (the csv module)
Prints the number of rows read.
"""
import csv
import sys


def write_xlsx(source, target):
    import openpyxl
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("订单")
    with open(source, encoding="utf-8", newline="") as f:
        for i, row in enumerate(csv.reader(f)):
            if i > 0:
                row[5] = int(row[5])
                row[8] = int(row[8])
            ws.append(row)
    wb.save(target)


def main():
    what = sys.argv[1]
    if what == "write-xlsx":
        write_xlsx(sys.argv[2], sys.argv[3])
        return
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
