#pragma once

// The CSV reader of the import. The text is tried with the delimiters ",", ";"
// and tab, in this order, each with the line ends "\r\n", "\r" and "\n" in
// turn up to the first that splits it into at least two rows, until a reading
// gives at least two rows whose first has at least two cells.
//
// Dialect: a double quote at the start of a cell opens a quoted cell, in which
// a doubled double quote stands for one and delimiters and line ends are
// ordinary characters; the quoted cell must be followed by a delimiter, a line
// end or the end of the text, and must be closed before the end of the text. A
// double quote inside an unquoted cell is an ordinary character. A line end at
// the very end of the text ends the last row (no empty row after it); a blank
// line elsewhere is a row of one empty cell. Cells are always texts.

#include "business_logic/services/import/CSVParseResult.h"

#include <QString>

#include <vector>

// The rows of the text (decoded with its byte-order mark kept):
//  - an empty text, a text that no reading splits into two rows, or a header
//    without any row below it: CSVEmptyException;
//  - no delimiter accepted, a row with fewer cells than the header, an
//    unreadable quoted cell, a "column..." header row with nothing after it:
//    CSVWrongFormatException wrapping the cause;
//  - a limit passed (importlimits): ImportFileUnreadableException.
// The first character is dropped unless it is an ASCII letter or a quote (a
// byte-order mark). The header is the first row, each name lower-cased then
// trimmed; when its first name starts with "column" the next row is the header
// instead. Every cell is trimmed. Nothing is given when anything fails.
std::vector<CSVParseResult> parseCSV(const QString& text);
