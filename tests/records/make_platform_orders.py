#!/usr/bin/python3
"""Makes the order exports of shop platforms the import tests read, into a folder.

Usage: /usr/bin/python3 make_platform_orders.py FOLDER

Written by other programs than ours on purpose (xlwt, openpyxl, Python's
csv module in GBK), as a shop receives them: a caption above the titles,
titles of the platform's own, an order number Excel would round written as
="…", a mobile behind a ' and +86, a postcode in brackets after the
address, an address in columns of its parts, a privacy number.
"""
import csv
import os
import sys

import openpyxl
import xlwt

# Taobao-like: the whole address in one column, the postcode at its end.
TAOBAO_TITLES = ["订单编号", "收货人姓名", "联系手机 ", "收货地址", "宝贝标题", "宝贝总数量", "买家留言"]
TAOBAO_ROWS = [
    ['="547971358919361808"', "张伟", "'+86 138 0013 8000", "广东省 广州市 越秀区 人民路1号(510180)", "茶叶", 2, "尽快发货"],
    ["547971358919361809", "李娜", "13912345678-1234", "浙江省 杭州市 西湖区 文三路478号", "书籍", 1, ""],
    ["", "", "", "", "", "", ""],
    ["547971358919361810", "王芳", "139 1234 5679", "上海市 浦东新区 世纪大道100号（200120）", "鞋", 3, ""],
]

# Pinduoduo-like: the address in its parts, the detail repeating the city.
SPLIT_TITLES = ["订单号", "收件人", "手机号码", "省", "市", "区", "详细地址", "商品名称", "件数", "备注"]
SPLIT_ROWS = [
    ["240101-123456789012345", "赵强", "13700137000", "广东省", "广州市", "天河区", "广州市天河区体育西路1号", "耳机", "1", "送礼"],
    ["240101-123456789012346", "钱敏", "+8613600136000", "北京市", "北京市", "朝阳区", "建国路88号", "台灯", "2", ""],
]


def taobao_xls(path):
    wb = xlwt.Workbook(encoding="utf-8")
    sheet = wb.add_sheet("订单")
    sheet.write_merge(0, 0, 0, len(TAOBAO_TITLES) - 1, "淘宝订单导出 2026-12-12")
    for c, t in enumerate(TAOBAO_TITLES):
        sheet.write(1, c, t)
    for r, row in enumerate(TAOBAO_ROWS, start=2):
        for c, v in enumerate(row):
            if v != "":
                sheet.write(r, c, v)
    wb.save(path)


def taobao_xlsx(path):
    wb = openpyxl.Workbook()
    notes = wb.active
    notes.title = "说明"
    notes["A1"] = "订单导出说明"
    sheet = wb.create_sheet("订单")
    sheet.append(["淘宝订单导出 2026-12-12"])
    sheet.merge_cells(start_row=1, start_column=1, end_row=1, end_column=len(TAOBAO_TITLES))
    sheet.append(TAOBAO_TITLES)
    for r, row in enumerate(TAOBAO_ROWS):
        # Order numbers as text cells, as platforms write them, but the
        # second as a number cell: stored rounded to 16 digits, as Excel
        # would have stored it too.
        row = [v.strip('="') if c == 0 else v for c, v in enumerate(row)]
        if r == 1:
            row[0] = int(row[0])
        sheet.append([None if v == "" else v for v in row])
    wb.save(path)


def split_csv(path, encoding):
    with open(path, "w", encoding=encoding, newline="") as f:
        w = csv.writer(f)
        w.writerow(SPLIT_TITLES)
        for row in SPLIT_ROWS:
            w.writerow(row)


# A list a shop keeps of orders taken in chat: the whole recipient in one
# cell as the customer pasted it, line breaks and all.
WHOLE_TITLES = ["订单号", "收货信息", "商品", "数量"]
WHOLE_ROWS = [
    ["W001", "收货人：周杰\n手机号码：13500135000\n所在地区：四川省成都市武侯区\n详细地址：人民南路四段9号", "围巾", "1"],
    ["W002", "吴敏，021-64381234，上海市徐汇区漕溪北路88号 200030", "台历", "2"],
    ["W003", "郑洁 18912345678-5678 湖北省武汉市洪山区珞喻路1037号", "手账", "1"],
]


def whole_csv(path):
    with open(path, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(WHOLE_TITLES)
        for row in WHOLE_ROWS:
            w.writerow(row)


def main(folder):
    whole_csv(os.path.join(folder, "whole-recipient.csv"))
    taobao_xls(os.path.join(folder, "taobao.xls"))
    taobao_xlsx(os.path.join(folder, "taobao.xlsx"))
    split_csv(os.path.join(folder, "split-gbk.csv"), "gbk")
    split_csv(os.path.join(folder, "split-utf8.csv"), "utf-8-sig")


if __name__ == "__main__":
    main(sys.argv[1])
