#!/usr/bin/python3
"""Writes seed inputs for the fuzz harnesses: small workbooks from xlwt and openpyxl, in the
harnesses' framing (first byte: mode). Usage: seeds.py OUTDIR. Missing modules mean fewer seeds."""
import io
import os
import struct
import sys
import zipfile

out = sys.argv[1]
for kind in ("xls", "xlsx", "csv", "table", "ini", "plainxml", "record"):
    os.makedirs(os.path.join(out, kind), exist_ok=True)


def save(kind, name, data):
    with open(os.path.join(out, kind, name), "wb") as f:
        f.write(data)


save("csv", "roster", "学号,姓名,分数\r\n001,\"张,三\",90\n002,李四,85.5\n".encode("utf-8"))
save("csv", "gbk", "姓名,分数\n张三,90\n".encode("gb18030"))

# Tables (FuzzTable's framing: mode, table and offset, bytes): a division record of seven fields
# after the built-in header, an empty staged table, and a negative record count over the header.
record = struct.pack("<i", 1) + "男".encode("gb18030") + b"\0" * 60
save("table", "records", b"\x01\x02" + record * 3)
save("table", "empty", b"\x01\x01")
save("table", "negativeCount", b"\x02\x0c" + struct.pack("<i", -1))
save("table", "raw", b"\x00\x00WEDB\x00\x00\x01\x00")

save("ini", "overrides", "[zd]\r\na=1001\r\na1=3\r\nb = 1002 ; note\r\n".encode("gb18030"))
save("ini", "groups", "[together]\ng1=1001,1002 1003\n[apart]\ng1=1004，1005\n[ZD]\nA=\n".encode("gb18030"))
save("ini", "utf16", "\ufeff[zd]\r\n姓名=张三\r\n".encode("utf-16-le"))
# Worksheet XML (FuzzPlainXml's framing: chunk size, XML): what the quick reader reads through, with
# namespaces, entities and character references, and what it leaves to expat.
sheet_xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x14ac="urn:x14ac">'
             '<sheetData><row r="1" x14ac:dyDescent="0.25"><c r="A1" t="inlineStr"><is><t>学号</t></is></c>'
             "<c r='B1' t='s'><v>0</v></c><c r=\"C1\" s=\"2\"><v>85.5</v></c></row>\n"
             '<row r="2"><c r="A2" t="str"><f>A1&amp;"x"</f>'
             '<v>a &lt;b&gt; &quot;c&quot; &apos;d&apos; &#38;&#x4E2D;&#x1F600;</v></c>'
             '<c r="B2" t="inlineStr"><is><t xml:space="preserve"> 张 三 </t></is></c></row></sheetData>'
             '<x:ext xmlns:x="urn:x" x:uri="u"/></worksheet>\n').encode("utf-8")
save("plainxml", "sheet", b"\x00" + sheet_xml)
save("plainxml", "sheetInChunks", b"\x07" + sheet_xml)
save("plainxml", "leftToExpat", b"\x00<a><!-- c --><b c=\"&amp;\"/>x\r\ny<![CDATA[z]]></a>")

try:
    import datetime
    import xlwt
    from xlrd import compdoc

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("名单")
    sheet.write(0, 0, "学号")
    sheet.write(0, 1, 90)
    sheet.write(0, 2, 85.5)
    sheet.write(0, 3, True)
    sheet.write(0, 4, xlwt.Formula("B1+C1"))
    sheet.write(1, 0, datetime.datetime(2024, 9, 1, 8, 30), xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM"))
    sheet.write(2, 0, "长" * 300)
    for row in range(3, 40):
        sheet.write(row, 1, "名字%d" % row)
    data = io.BytesIO()
    book.save(data)
    raw = data.getvalue()
    save("xls", "file", b"\x00" + raw)
    save("xls", "stream", b"\x01" + compdoc.CompDoc(raw).get_named_stream("Workbook"))
except ImportError:
    pass

try:
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["学号", "姓名", 90, 85.5, True, "=C1+D1", "#N/A"])
    sheet["A2"] = datetime.datetime(2024, 9, 1)
    data = io.BytesIO()
    book.save(data)
    raw = data.getvalue()
    save("xlsx", "file", b"\x00" + raw)
    with zipfile.ZipFile(io.BytesIO(raw)) as z:
        parts = [z.read(n) for n in ("xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                     "xl/workbook.xml") if n in z.namelist()]
    save("xlsx", "parts", b"\x01" + b"|~|".join(parts))
    save("plainxml", "openpyxlSheet", b"\x00" + parts[0])
except ImportError:
    pass
