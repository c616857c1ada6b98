#!/usr/bin/python3
"""Makes the .xlsx, .csv and .txt files the workbook tests read, into a folder.

Usage: /usr/bin/python3 make_workbooks.py FOLDER

The workbooks come from other programs than ours on purpose: openpyxl (as
shops' scripts write them), Gnumeric's ssconvert (from a CSV), and, for
what neither writes (rich text, inline strings, formula results, the 1904
date system, rows and cells without addresses, a number Excel wrote in
exponent form), a zip put together here from XML as Excel writes it.
"""
import csv
import datetime
import os
import subprocess
import sys
import zipfile

import openpyxl


def orders(folder):
    """Several sheets of every kind of cell openpyxl writes."""
    wb = openpyxl.Workbook()
    intro = wb.active
    intro.title = "说明"
    intro["A1"] = "这一页不是订单"
    ws = wb.create_sheet("订单")
    ws.append(["订单号", "姓名", "手机", "数量", "单价", "日期", "时刻", "时间", "已付", "备注"])
    # An order number of 18 digits: openpyxl 3.0 writes numbers as "%.16g",
    # so the file holds it in exponent form, rounded, int or float alike.
    ws.append([547971358919361024, "张三", 13800138000, 3, 0.5, datetime.date(2024, 3, 5),
               datetime.datetime(2023, 12, 31, 23, 59, 58), datetime.time(8, 30), True, "请在工作日送达"])
    ws.append([547971358919361024.0, "李四", "0571-88886666", -5, 3.14, None, None, None, False, "#N/A"])
    ws["B7"] = "隔行"  # rows 4 to 6 empty, column A of row 7 empty
    ws["F2"].number_format = "yyyy-mm-dd"
    ws["G2"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["H2"].number_format = "hh:mm:ss"
    summary = wb.create_sheet("Summary")
    summary["A1"] = "三月订单汇总"
    summary.merge_cells("A1:C1")
    summary.append(["城市", "件数", "金额"])
    summary.append(["杭州", 12, 345.6])
    wb.save(os.path.join(folder, "orders.xlsx"))


def by_ssconvert(folder):
    """A CSV turned into an .xlsx by Gnumeric, which makes numbers and dates of what looks like them."""
    source = os.path.join(folder, "gnumeric.csv")
    with open(source, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(["姓名", "手机", "数量", "日期", "地址"])
        w.writerow(["王五", "13800138000", "7", "2024-03-05", "浙江省杭州市西湖区文三路1号"])
        w.writerow(["赵六", "13912345678", "0.25", "2023-12-31", "广东省深圳市南山区, 科技园"])
    out = os.path.join(folder, "gnumeric.xlsx")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2", source, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def hand_made(path, sheets, shared=None, styles=None, date1904=False, extra=None):
    """An .xlsx of the given sheet XML bodies (name, body) as Excel lays its parts out."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        main = "application/vnd.openxmlformats-officedocument.spreadsheetml."
        types = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
                 '<Default Extension="xml" ContentType="application/xml"/>',
                 '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % main]
        types += ['<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sworksheet+xml"/>' % (i + 1, main)
                  for i in range(len(sheets))]
        if shared is not None:
            types.append('<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/>' % main)
        if styles is not None:
            types.append('<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>' % main)
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">%s</Types>' % "".join(types))
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
                   'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        entries = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1)
                          for i, (n, _) in enumerate(sheets))
        z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook %s>%s<sheets>%s</sheets>'
                   '</workbook>' % (NS, '<workbookPr date1904="1"/>' if date1904 else "", entries))
        rels = "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                       'relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1)
                       for i in range(len(sheets)))
        rels += '<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/' \
                'sharedStrings" Target="/xl/sharedStrings.xml"/>'
        rels += '<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/' \
                'styles" Target="styles.xml"/>'
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % rels)
        for i, (_, body) in enumerate(sheets):
            if body is not None:
                z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), '<?xml version="1.0" encoding="UTF-8"?>'
                           '<worksheet %s>%s</worksheet>' % (NS, body))
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", '<?xml version="1.0" encoding="UTF-8"?><sst %s>%s</sst>'
                       % (NS, "".join(shared)))
        if styles is not None:
            z.writestr("xl/styles.xml", '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>%s</styleSheet>'
                       % (NS, styles))
        for name, data in (extra or {}).items():
            z.writestr(name, data)


STYLES = ('<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>'
          '<numFmt numFmtId="165" formatCode="[Red]0.00&quot;d&quot;"/></numFmts>'
          '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
          '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/>'
          '<xf numFmtId="14"/></cellXfs>')


def excel_like(folder):
    """What Excel and WPS write and openpyxl does not."""
    shared = ['<si><t>姓名</t></si>',
              '<si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space="preserve">三 </t></r>'
              '<rPh sb="0" eb="1"><t>ちょう</t></rPh></si>',
              '<si><t>a&amp;b &lt;c&gt;</t></si>']
    body = ('<sheetData>'
            '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>内联</t></is></c>'
            '<c r="C1" t="str"><f>A1&amp;"!"</f><v>姓名!</v></c><c r="D1" t="b"><v>1</v></c>'
            '<c r="E1" t="e"><v>#DIV/0!</v></c></row>'
            '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>5.4797135891936102E+17</v></c>'
            '<c r="C2" s="1"><v>0</v></c><c r="D2" s="2"><v>2.5</v></c><c r="E2" s="3"><v>1.5</v></c></row>'
            '<row><c t="s"><v>2</v></c><c><v>13800138000</v></c><c r="E3" s="4"><v>45000</v></c></row>'
            '<row><c><v>1E-7</v></c><c><v>547971358919361024</v></c><c><v>-00012.50</v></c></row>'
            '</sheetData><mergeCells count="1"><mergeCell ref="C4:D4"/></mergeCells>')
    hand_made(os.path.join(folder, "excel_like.xlsx"), [("Sheet1", body)], shared, STYLES, date1904=True)
    # A merged range whose hidden cell a writer filled anyway, and a later
    # cell at an earlier address.
    merged = ('<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>标题</t></is></c>'
              '<c r="B1" t="inlineStr"><is><t>看不见</t></is></c></row>'
              '<row r="3"><c r="C3"><v>1</v></c><c r="A3"><v>2</v></c></row></sheetData>'
              '<mergeCells><mergeCell ref="A1:B2"/></mergeCells>')
    hand_made(os.path.join(folder, "merged.xlsx"), [("Sheet1", merged)])


def rounded_xls(folder):
    """Order numbers typed into number cells of an .xls: doubles, rounded."""
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    for c, (title, value) in enumerate([("订单号", 547971358919361024), ("手机", 13800138000)]):
        ws.write(0, c, title)
        ws.write(1, c, float(value))
    ws.write(2, 0, -1234567890123456789.0)
    wb.save(os.path.join(folder, "rounded.xls"))


def damaged(folder):
    good = open(os.path.join(folder, "orders.xlsx"), "rb").read()
    open(os.path.join(folder, "truncated.xlsx"), "wb").write(good[:len(good) // 2])
    with zipfile.ZipFile(os.path.join(folder, "not_a_workbook.xlsx"), "w") as z:
        z.writestr("word/document.xml", "<document/>")
    hand_made(os.path.join(folder, "bad_xml.xlsx"),
              [("Sheet1", '<sheetData><row r="1"><c r="A1"><v>1</v></row></sheetData>')])
    hand_made(os.path.join(folder, "bad_reference.xlsx"),
              [("Sheet1", '<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData>')])
    hand_made(os.path.join(folder, "far_corner.xlsx"),
              [("Sheet1", '<sheetData><row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData>')])
    laughs = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;">]>'
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&lol2;</t></si></sst>')
    hand_made(os.path.join(folder, "entities.xlsx"), [("Sheet1", "<sheetData/>")],
              extra={"xl/sharedStrings.xml": laughs})
    # A zip bomb: a sheet that inflates to more than a gigabyte.
    bomb = os.path.join(folder, "bomb.xlsx")
    hand_made(bomb, [("Sheet1", None)])
    with zipfile.ZipFile(bomb, "a", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            chunk = b" " * (1 << 24)
            for _ in range(65):
                f.write(chunk)


def texts(folder):
    rows = [["姓名", "手机", "地址", "备注"],
            ["张三", "13800138000", "浙江省杭州市西湖区文三路1号", "请在工作日送达"],
            ["李四", "0571-88886666", "广东省深圳市南山区, 科技园", '他说"快点"'],
            ["王五", "13912345678", "第一行\n第二行", ""]]
    with open(os.path.join(folder, "gbk.csv"), "w", encoding="gbk", newline="") as f:
        csv.writer(f).writerows(rows)
    with open(os.path.join(folder, "bom.csv"), "w", encoding="utf-8-sig", newline="") as f:
        csv.writer(f).writerows(rows)
    with open(os.path.join(folder, "tabs.txt"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f, delimiter="\t", lineterminator="\n").writerows(rows)
    with open(os.path.join(folder, "semicolons.csv"), "w", encoding="gbk", newline="") as f:
        csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(rows)
    # GB18030 beyond GBK: four-byte sequences (an emoji, a rare character).
    with open(os.path.join(folder, "gb18030.csv"), "w", encoding="gb18030", newline="") as f:
        csv.writer(f).writerows([["名称", "符号"], ["表情", "😀"], ["欧元", "€"], ["生僻字", "𠀀"], ["注音", "ㄅ"]])
    # Many rows of fields of every kind, quoted as Python's csv module
    # quotes them, in GBK.
    import random
    rng = random.Random(5)
    pieces = ["张", "三", "a", "1", ",", '"', "\n", "\r\n", " ", "；", "\t", "杭州市西湖区"]
    with open(os.path.join(folder, "random.csv"), "w", encoding="gbk", newline="") as f:
        w = csv.writer(f)
        for _ in range(3000):
            w.writerow(["".join(rng.choice(pieces) for _ in range(rng.randrange(0, 30))) for _ in range(rng.randrange(1, 12))])
    # Ragged rows, a blank line, quotes in odd places, no line end at the end.
    with open(os.path.join(folder, "ragged.csv"), "wb") as f:
        f.write('a,b\r\n1,2,3,"4,5"\n\n"x""y",,\r"多\r\n行"'.encode("utf-8"))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    orders(folder)
    by_ssconvert(folder)
    excel_like(folder)
    rounded_xls(folder)
    damaged(folder)
    texts(folder)


if __name__ == "__main__":
    main()
