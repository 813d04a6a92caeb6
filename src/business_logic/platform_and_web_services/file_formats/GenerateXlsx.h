#pragma once

// The XLSX form of an export.

#include "business_logic/services/export/ExportStructure.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A workbook whose only sheet, "Tessaryn by Ostrel", holds the header row
// "folder", "name", "username", "password", "urls", "note", "totp" in bold, then
// one row per export row, every cell a text cell (digits stay text): folder,
// name, username, password, the addresses one per line, note, key. The data
// cells of the first six columns wrap their text; those columns are as wide as
// their longest line (at most 255 characters); the key column keeps its
// default. Characters XML cannot hold (carriage returns, control characters,
// U+FFFE, U+FFFF) are written as the workbook's escapes "_xHHHH_", and an
// underscore that would read as one as "_x005F_", so that a workbook reader
// gives every text back as it was. The workbook is written, with the writer's
// temporary files, in a new owner-only directory inside parentDirectory, read
// back, and the directory removed, whatever happens.
//
// A cell over 32,767 characters (a workbook cell's limit; an escape this
// writer adds for U+0000, U+FFFE, U+FFFF or an underscore counts seven) raises
// ExportCellTooLongException naming the row's name and the column, before
// anything is written; a failure of the writer or of the file system,
// LocalFileException.
QByteArray generateXlsx(const std::vector<ExportStructure>& rows, const QString& parentDirectory);
// The same in the application directory.
QByteArray generateXlsx(const std::vector<ExportStructure>& rows);
