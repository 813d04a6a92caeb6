#!/usr/bin/python3
"""Reads an exported workbook with openpyxl (an independent reader) and prints
what the export tests check, as JSON: sheet names, cell values and types,
bold and wrapped cells, column widths."""

import json
import sys

import openpyxl

workbook = openpyxl.load_workbook(sys.argv[1])
report = {"sheets": workbook.sheetnames}
sheet = workbook[workbook.sheetnames[0]]
rows = list(sheet.iter_rows())
report["values"] = [[cell.value for cell in row] for row in rows]
report["types"] = [[cell.data_type for cell in row] for row in rows]
report["bold"] = [[bool(cell.font and cell.font.b) for cell in row] for row in rows]
report["wrap"] = [[bool(cell.alignment and cell.alignment.wrap_text) for cell in row] for row in rows]
report["widths"] = {letter: (dimension.width if dimension.customWidth else None)
                    for letter, dimension in sheet.column_dimensions.items()}
print(json.dumps(report))
