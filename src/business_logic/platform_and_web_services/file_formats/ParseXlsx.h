#pragma once

// The reader of XLSX workbooks for the import, from the file's bytes.

#include "business_logic/services/import/CSVParseResult.h"

#include <QByteArrayView>

#include <vector>

// The rows of every sheet, in the workbook's sheet order: in each sheet the
// first row names the columns (text cells only, names taken exactly as written:
// not lower-cased, not trimmed); each row below gives the text of its cells
// under those names (missing cells empty). Text cells (shared, inline and
// formula strings) give their text, rich-text runs joined, the workbook's
// escapes "_xHHHH_" (a UTF-16 code unit in hexadecimal) decoded and a
// malformed one kept as written; numbers give their text form (integral ones
// without decimals, others in their shortest exact form); numbers shown as
// dates give "yyyy-MM-dd", followed by "THH:mm:ss" when the time is not
// midnight; booleans "true" or "false"; errors their text ("#N/A"); formula
// cells their last computed value. Empty sheets are skipped.
//
// Failures (nothing is given): every sheet empty, CSVEmptyException; a damaged
// archive, a missing part, a shared-string index out of range, malformed XML,
// a document type declaration or a limit passed (a part inflating past its
// limit, whatever its header claims), ImportFileUnreadableException.
std::vector<CSVParseResult> parseXlsx(QByteArrayView bytes);
