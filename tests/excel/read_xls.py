"""Reads an .xls file with xlrd and prints it as JSON for the writer's tests.

Per sheet: name and rows; per cell: [kind, value, number format] with kind one of
empty, text, number, date, bool, error (dates as "YYYY-MM-DD hh:mm:ss", value the serial number
in "serial"). Also the number of distinct shared strings and whether EXTSST points at the
right strings.
"""
import json
import struct
import sys

import xlrd


def extsst_ok(book):
    mem = book.mem
    base = book.base  # where the Workbook stream starts in mem
    pos = base
    sst_strings = book._sharedstrings
    while pos + 4 <= len(mem):
        rtype, size = struct.unpack_from("<HH", mem, pos)
        if rtype == 0x00FF:  # EXTSST
            dsst = struct.unpack_from("<H", mem, pos + 4)[0]
            count = (size - 2) // 8
            expected = (len(sst_strings) + dsst - 1) // dsst
            if count != expected:
                return False
            for i in range(count):
                ib, cb = struct.unpack_from("<IH", mem, pos + 6 + 8 * i)
                rec_type = struct.unpack_from("<H", mem, base + ib - cb)[0]
                if rec_type not in (0x00FC, 0x003C):
                    return False
                cch = struct.unpack_from("<H", mem, base + ib)[0]
                if cch != len(sst_strings[i * dsst].encode("utf-16-le")) // 2:
                    return False
            return True
        if rtype == 0x000A:  # EOF of the globals
            return len(sst_strings) == 0
        pos += 4 + size
    return False


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, on_demand=True)
    out = {"sst_unique": len(book._sharedstrings), "extsst_ok": extsst_ok(book), "sheets": []}
    for index in range(book.nsheets):
        sheet = book.get_sheet(index)
        rows = []
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                if cell.ctype == xlrd.XL_CELL_DATE:
                    try:
                        text = "%04d-%02d-%02d %02d:%02d:%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode)
                    except xlrd.xldate.XLDateError:
                        text = ""
                    row.append(["date", text, fmt, cell.value])
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    row.append(["number", cell.value, fmt])
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    row.append(["text", cell.value, fmt])
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    row.append(["bool", cell.value, fmt])
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    row.append(["error", cell.value, fmt])
                else:
                    row.append(["empty", None, fmt])
            rows.append(row)
        out["sheets"].append({"name": sheet.name, "rows": rows})
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
