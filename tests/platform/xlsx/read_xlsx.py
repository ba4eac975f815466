#!/usr/bin/env python3
"""Reads an .xlsx workbook with openpyxl (an independent reader) and prints what a test checks as
JSON: per sheet its name, every cell (value, openpyxl's data type, number format, bold), the
column widths in characters and the outline level of each row."""
import datetime
import json
import sys

import openpyxl


def cell_value(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat(sep=" ") if isinstance(value, datetime.datetime) else value.isoformat()
    return value


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            rows.append([{"value": cell_value(c.value), "type": c.data_type, "format": c.number_format,
                          "bold": bool(c.font and c.font.b)} for c in row])
        widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.width}
        levels = {str(key): dim.outline_level for key, dim in sheet.row_dimensions.items() if dim.outline_level}
        sheets.append({"name": sheet.title, "rows": rows, "widths": widths, "levels": levels})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
