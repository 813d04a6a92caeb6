#pragma once

// The column widths of the PDF export: a column whose longest text is short
// takes the width of its content, the others share what is left of the page.

#include "business_logic/services/export/ExportStructure.h"

#include <array>
#include <cstdint>
#include <vector>

struct MaxLineLengths {
    // The PDF's columns, in order.
    enum Column { folder, name, username, password, urls, note, totp };
    static constexpr std::size_t kColumns = 7;
    // A column measuring less than this takes its content's width (the
    // password column: less than kNarrowPasswordBelow).
    static constexpr int64_t kNarrowBelow = 31;
    static constexpr int64_t kNarrowPasswordBelow = 51;

    // Per column, the largest length in characters (code points): folder,
    // name, username, password and key by their whole text, addresses by the
    // longest single address, notes by the whole note (line feeds included).
    std::array<int64_t, kColumns> lengths{};

    static MaxLineLengths from(const std::vector<ExportStructure>& rows);

    bool takesContentWidth(std::size_t column) const;

    // The width of each column, given the width each column's content needs
    // and the table's width: content-sized columns keep their content's width
    // and the others share the rest equally. When no column shares, or the
    // content-sized columns leave less than minimumShare to each sharing
    // column, the widths are scaled so that the table fills tableWidth.
    std::array<double, kColumns> toColumnWidths(const std::array<double, kColumns>& contentWidths, double tableWidth,
                                                double minimumShare) const;
};
