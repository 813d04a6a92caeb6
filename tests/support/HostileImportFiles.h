#pragma once

// Import files built to hurt the readers (made in memory, never committed):
// zip bombs, damaged workbooks, entity expansion, huge cells, too many rows.
// Shared by the readers' tests and the memory benchmark.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace hostilefiles {

// A zip archive of the parts (name, content), each deflated.
QByteArray zipOf(const std::vector<std::pair<QByteArray, QByteArray>>& parts);

// A workbook of one sheet whose XML is prefix + segment × count + suffix,
// deflated without ever holding the whole text (segments are compressed once
// and repeated). declaredSize: the inflated size its headers claim (the true
// size when negative).
QByteArray workbookWithRepeatedSheet(const QByteArray& prefix, const QByteArray& segment, int64_t count,
                                     const QByteArray& suffix, int64_t declaredSize = -1);

// The usual parts around one sheet (workbook, relationships), plus extra parts.
QByteArray workbookWithSheet(const QByteArray& sheetXml, const std::vector<std::pair<QByteArray, QByteArray>>& extra = {},
                             const QByteArray& workbookXml = {});

// A sheet part inflating to `inflatedBytes` of elements the reader skips, its
// size declared truthfully or as 1,000 bytes.
QByteArray zipBomb(int64_t inflatedBytes, bool lyingSizeHeader);
// 2,000,000 rows of one text cell.
QByteArray workbookWithManyRows(int64_t rows);
// One inline text cell of `characters` characters.
QByteArray workbookWithBigCell(int64_t characters);
// A cell naming shared string 5 of a table of 1.
QByteArray workbookWithSharedStringOutOfRange();
// A sheet listed by the workbook whose part is missing.
QByteArray workbookWithMissingSheet();
// A workbook part declaring nested entities (a billion laughs) or an external entity.
QByteArray workbookWithBillionLaughs();
QByteArray workbookWithExternalEntity();

// Text files with one value of `characters` characters.
QByteArray csvWithBigCell(int64_t characters);
QByteArray jsonWithBigCell(int64_t characters);
QByteArray keepassWithBigCell(int64_t characters);
QByteArray keepassBillionLaughs();
QByteArray keepassExternalEntity();

}  // namespace hostilefiles
