#pragma once

// The PDF form of an export: one table over A4 landscape pages (841.89 by
// 595.28 points, no margins), a border around every cell, the header "Folder",
// "Name", "Username", "Password", "Urls", "Note", "Totp" in bold at the top of
// the first page only, then one row per export row (addresses replaced by their
// origins, one per line; an address that cannot be read stays as it is).
// Text is 8-point Nimbus Sans (bold for the header) and Nimbus Mono PS for
// passwords, the free faces with the metrics of Helvetica and Courier, asked
// for by name; cells are padded by 5 points and aligned to the top; column
// widths follow MaxLineLengths. Every page ends with "p/N - Tessaryn -
// yyyy/MM/dd" (today's local date). A row taller than what is left of a page
// starts on the next page; a row taller than a whole page is cut between lines.

#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <vector>

// Works in the calling thread (any thread, once the application object exists).
QByteArray generatePdfBytes(const std::vector<ExportStructure>& rows, const DateTimeValue& today);

// The same in a worker thread; the date from the clock.
QCoro::Task<QByteArray> generatePdf(std::vector<ExportStructure> rows,
                                    std::function<DateTimeValue()> clock = [] { return DateTimeValue::now(); });
