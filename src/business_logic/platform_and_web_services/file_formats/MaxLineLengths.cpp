/*
 * Counts characters per column, then turns that into widths for a table of fixed width. The counts
 * only decide which columns keep their content width; the widths themselves come from the caller,
 * in the unit of the table width. Measuring comes first: with no rows every length is 0 and every
 * column counts as narrow.
 */
#include "business_logic/platform_and_web_services/file_formats/MaxLineLengths.h"

#include <algorithm>

namespace {

int64_t pdfCodePoints(QStringView text) {
    int64_t count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

}  // namespace

MaxLineLengths MaxLineLengths::from(const std::vector<ExportStructure>& rows) {
    MaxLineLengths measure;
    auto& l = measure.lengths;
    for (const ExportStructure& row : rows) {
        l[folder] = std::max(l[folder], pdfCodePoints(row.folder));
        l[name] = std::max(l[name], pdfCodePoints(row.name));
        l[username] = std::max(l[username], pdfCodePoints(row.username));
        l[password] = std::max(l[password], pdfCodePoints(row.password));
        for (const QString& url : row.urls) l[urls] = std::max(l[urls], pdfCodePoints(url));
        l[note] = std::max(l[note], pdfCodePoints(row.note));
        l[totp] = std::max(l[totp], pdfCodePoints(row.totp));
    }
    return measure;
}

bool MaxLineLengths::takesContentWidth(std::size_t column) const {
    return lengths[column] < (column == password ? kNarrowPasswordBelow : kNarrowBelow);
}

std::array<double, MaxLineLengths::kColumns> MaxLineLengths::toColumnWidths(
    const std::array<double, kColumns>& contentWidths, double tableWidth, double minimumShare) const {
    std::array<double, kColumns> widths{};
    double fixed = 0;
    int sharing = 0;
    for (std::size_t c = 0; c < kColumns; ++c) {
        if (takesContentWidth(c)) {
            widths[c] = contentWidths[c];
            fixed += contentWidths[c];
        } else {
            ++sharing;
        }
    }
    if (sharing == 0) {
        // Contents totalling 400 in a table of 800 are all doubled. Contents totalling 0 give
        // seven equal parts instead, which avoids a division by zero.
        const double scale = fixed > 0 ? tableWidth / fixed : 0;
        for (std::size_t c = 0; c < kColumns; ++c) widths[c] = fixed > 0 ? widths[c] * scale : tableWidth / kColumns;
        return widths;
    }
    double share = (tableWidth - fixed) / sharing;
    // With 700 of 800 taken, two sharing columns would get 50 each; a minimum of 80 gives them 160
    // together and shrinks the others by 640/700.
    if (share < minimumShare) {
        // The content-sized columns give up room, in proportion.
        share = minimumShare;
        const double room = std::max(0.0, tableWidth - share * sharing);
        const double scale = fixed > 0 ? room / fixed : 0;
        for (std::size_t c = 0; c < kColumns; ++c) {
            if (takesContentWidth(c)) widths[c] *= scale;
        }
        // The minimums alone use up the table: the content columns are at 0 by now, and the
        // sharing ones split everything, below the minimum if need be.
        if (room <= 0) share = tableWidth / sharing;
    }
    for (std::size_t c = 0; c < kColumns; ++c) {
        if (!takesContentWidth(c)) widths[c] = share;
    }
    return widths;
}
