/*
 * Draws exported entries as a table on landscape A4 pages and returns the PDF as bytes. The work
 * takes two passes, because the footer names the total number of pages. The first lays out each
 * cell, measured against the PDF device, and places the rows as pieces on pages, cutting a row
 * that is taller than a page. The second paints the pieces from those stored layouts. generatePdf
 * runs all of it on a worker thread.
 */
#include "business_logic/platform_and_web_services/file_formats/GeneratePdf.h"

#include "business_logic/platform_and_web_services/file_formats/MaxLineLengths.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/SafeUri.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Device units per point.
constexpr int kResolution = 720;
// 720 / 72 gives 10 device units per point, so the padding is 50 units and the border 5.
constexpr double kUnit = kResolution / 72.0;
constexpr double kFontPoints = 8;
constexpr double kPadding = 5 * kUnit;
constexpr double kBorder = 0.5 * kUnit;
// The least width a sharing column keeps when content-sized columns crowd the page.
constexpr double kMinimumShare = 40 * kUnit;
constexpr std::size_t kPdfColumns = MaxLineLengths::kColumns;

enum class Face { regular, bold, mono };

struct Fonts {
    QFont regular;
    QFont bold;
    QFont mono;
    const QFont& of(Face face) const { return face == Face::bold ? bold : face == Face::mono ? mono : regular; }
};

// Faces with outlines for what the Helvetica and Courier faces lack, tried in
// this order: emoji (Symbola), symbols (DejaVu), CJK (Droid Sans Fallback).
// The system's own fallback would pick the colour emoji face, whose bitmaps a
// PDF cannot hold: those characters would be dropped.
QStringList withFallbacks(const QString& family) {
    return {family, QStringLiteral("Symbola"), QStringLiteral("DejaVu Sans"), QStringLiteral("Droid Sans Fallback")};
}

Fonts makeFonts() {
    Fonts fonts;
    fonts.regular = QFont(QStringLiteral("Nimbus Sans"));
    fonts.regular.setFamilies(withFallbacks(QStringLiteral("Nimbus Sans")));
    fonts.regular.setPointSizeF(kFontPoints);
    // Copied after the families and the size are set, so bold text keeps the same fallbacks.
    fonts.bold = fonts.regular;
    fonts.bold.setBold(true);
    fonts.mono = QFont(QStringLiteral("Nimbus Mono PS"));
    fonts.mono.setFamilies(withFallbacks(QStringLiteral("Nimbus Mono PS")));
    fonts.mono.setPointSizeF(kFontPoints);
    fonts.mono.setStyleHint(QFont::Monospace);
    return fonts;
}

// One cell laid out: its lines' tops and heights (device units, from the top
// of its text), and either one plain line or a wrapped layout.
struct CellText {
    QString text;
    Face face = Face::regular;
    std::vector<double> lineTops;
    std::vector<double> lineHeights;
    double ascent = 0;
    // Set only for text that needs wrapping or holds a line break; null means one plain line that
    // paint draws directly.
    std::unique_ptr<QTextLayout> wrapped;

    double height() const { return lineTops.empty() ? 0 : lineTops.back() + lineHeights.back(); }
};

struct Row {
    std::array<CellText, kPdfColumns> cells;
};

// A piece of a row on a page: for each cell, the lines [from, to) drawn from
// the piece's top, the first one at its own top.
struct Piece {
    std::size_t row = 0;
    double top = 0;
    double height = 0;
    // Equal from and to mean that the cell has nothing left to draw on this piece, though its box
    // is still drawn.
    std::array<std::size_t, kPdfColumns> from{};
    std::array<std::size_t, kPdfColumns> to{};
};

// Keeps a pointer to the device and a reference to the fonts, so both must outlive it. Measuring
// against the device gives widths in PDF units instead of screen pixels.
class PdfLayout {
public:
    PdfLayout(QPaintDevice* device, const Fonts& fonts) : m_device(device), m_fonts(fonts) {}

    // Leaves at least one line in the cell, even for empty text, so an empty row still has a
    // height. innerWidth is the column width without its padding.
    void layOut(CellText& cell, double innerWidth) const {
        const QFont& font = m_fonts.of(cell.face);
        const QFontMetricsF metrics(font, m_device);
        cell.ascent = metrics.ascent();
        const double lineHeight = metrics.height();
        if (cell.text.isEmpty()) {
            cell.lineTops = {0};
            cell.lineHeights = {lineHeight};
            return;
        }
        if (!cell.text.contains(u'\n') && metrics.horizontalAdvance(cell.text) <= innerWidth) {
            cell.lineTops = {0};
            cell.lineHeights = {lineHeight};
            return;
        }
        QString text = cell.text;
        // QTextLayout breaks lines at the separator character and not at a newline. cell.text
        // itself keeps its newlines.
        text.replace(u'\n', QChar::LineSeparator);
        cell.wrapped = std::make_unique<QTextLayout>(text, font, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        cell.wrapped->setTextOption(option);
        cell.wrapped->beginLayout();
        double y = 0;
        while (true) {
            QTextLine line = cell.wrapped->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(innerWidth);
            line.setPosition(QPointF(0, y));
            cell.lineTops.push_back(y);
            cell.lineHeights.push_back(line.height());
            y += line.height();
        }
        cell.wrapped->endLayout();
        if (cell.lineTops.empty()) {
            cell.lineTops = {0};
            cell.lineHeights = {lineHeight};
        }
    }

    // The widest line of a cell's text, padding included.
    double contentWidth(const QString& text, Face face) const {
        const QFontMetricsF metrics(m_fonts.of(face), m_device);
        double widest = 0;
        for (QStringView line : QStringView(text).tokenize(u'\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
        }
        // The extra point leaves the inner width slightly above the widest line, so a column of
        // exactly this width does not wrap it.
        return widest + 2 * kPadding + kUnit;
    }

    void paint(QPainter& painter, const CellText& cell, const QRectF& box, std::size_t from, std::size_t to) const {
        if (cell.text.isEmpty() || from >= to) return;
        painter.setFont(m_fonts.of(cell.face));
        // Moves the whole layout up so that line `from` lands at the top of the box. If that
        // line's top is 360, the origin lies 360 units higher and the line itself falls just below
        // the padding.
        const double offset = cell.lineTops[from];
        const QPointF origin(box.left() + kPadding, box.top() + kPadding - offset);
        if (!cell.wrapped) {
            // drawText expects the baseline, hence the ascent; the lines of a wrapped layout are
            // drawn from its top.
            painter.drawText(QPointF(origin.x(), origin.y() + cell.ascent), cell.text);
            return;
        }
        for (std::size_t i = from; i < to; ++i) cell.wrapped->lineAt(int(i)).draw(&painter, origin);
    }

private:
    QPaintDevice* m_device;
    const Fonts& m_fonts;
};

// Header, tableCells() and the column widths share one column index, so their order has to agree.
const std::array<const char*, kPdfColumns> kPdfHeader{"Folder", "Name", "Username", "Password", "Urls", "Note", "Totp"};

// Used for measuring and for layout alike; different faces there would make the measured widths
// wrong.
Face faceOf(std::size_t column) { return column == MaxLineLengths::password ? Face::mono : Face::regular; }

// Cuts a row into pieces of at most `room` height each.
void cutRow(const Row& row, std::size_t index, double room, double firstTop, double pageTop,
            std::vector<std::vector<Piece>>& pages) {
    // For each cell, the first line not yet placed. It carries over from one piece to the next, so
    // the cells of a row advance independently.
    std::array<std::size_t, kPdfColumns> next{};
    double top = firstTop;
    while (true) {
        Piece piece;
        piece.row = index;
        piece.top = top;
        bool any = false;
        bool remaining = false;
        double tallest = 0;
        for (std::size_t c = 0; c < kPdfColumns; ++c) {
            const CellText& cell = row.cells[c];
            piece.from[c] = next[c];
            std::size_t to = next[c];
            if (to < cell.lineTops.size()) {
                const double start = cell.lineTops[to];
                // At least one line per piece, so that the cutting always ends.
                do {
                    ++to;
                } while (to < cell.lineTops.size() &&
                         cell.lineTops[to] + cell.lineHeights[to] - start + 2 * kPadding <= room);
                tallest = std::max(tallest, cell.lineTops[to - 1] + cell.lineHeights[to - 1] - start);
                any = true;
            }
            piece.to[c] = to;
            next[c] = to;
            if (to < cell.lineTops.size()) remaining = true;
        }
        // A piece that continues on another page fills the room, so its borders reach the bottom;
        // the last piece is as tall as its remaining text needs.
        piece.height = remaining ? room : tallest + 2 * kPadding;
        if (any) pages.back().push_back(piece);
        if (!remaining) return;
        pages.emplace_back();
        top = pageTop;
    }
}

}  // namespace

QByteArray generatePdfBytes(const std::vector<ExportStructure>& exportRows, const DateTimeValue& today) {
    // Addresses by their origins.
    std::vector<ExportStructure> rows = exportRows;
    for (ExportStructure& row : rows) {
        for (QString& url : row.urls) {
            // An address that cannot be parsed stays as it is. This happens on the copy and before
            // any measuring, so the columns fit the shortened text.
            if (const std::optional<QUrl> parsed = tryParseUnsafeUri(url)) url = getSafeOrigin(*parsed);
        }
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Tessaryn"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setResolution(kResolution);
    const Fonts fonts = makeFonts();
    const PdfLayout layout(&writer, fonts);
    const double pageWidth = writer.width();
    const double pageHeight = writer.height();

    // Column widths.
    const MaxLineLengths measure = MaxLineLengths::from(rows);
    std::array<double, kPdfColumns> contentWidths{};
    for (std::size_t c = 0; c < kPdfColumns; ++c) {
        // The bold header sets the least content width of a column. Cell texts widen it only where
        // the measure says that the column is sized by its content.
        contentWidths[c] = layout.contentWidth(QString::fromLatin1(kPdfHeader[c]), Face::bold);
        if (!measure.takesContentWidth(c)) continue;
        for (const ExportStructure& row : rows) {
            contentWidths[c] = std::max(contentWidths[c], layout.contentWidth(row.tableCells()[c], faceOf(c)));
        }
    }
    const std::array<double, kPdfColumns> widths = measure.toColumnWidths(contentWidths, pageWidth, kMinimumShare);
    std::array<double, kPdfColumns> lefts{};
    // A running sum: widths 100, 200 and 300 put the columns at 0, 100 and 300.
    for (std::size_t c = 1; c < kPdfColumns; ++c) lefts[c] = lefts[c - 1] + widths[c - 1];

    // First pass: every row laid out and placed on its page.
    const QFontMetricsF footerMetrics(fonts.regular, &writer);
    const double footerHeight = footerMetrics.height() + 2 * kPadding;
    const double bodyBottom = pageHeight - footerHeight;
    // Entry 0 is the header row and entry r + 1 belongs to rows[r]. The header goes through the
    // placing below once, so it appears on the first page alone.
    std::vector<Row> laidOut(rows.size() + 1);
    for (std::size_t c = 0; c < kPdfColumns; ++c) {
        CellText& cell = laidOut[0].cells[c];
        cell.text = QString::fromLatin1(kPdfHeader[c]);
        cell.face = Face::bold;
        layout.layOut(cell, widths[c] - 2 * kPadding);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::array<QString, kPdfColumns> texts = rows[r].tableCells();
        for (std::size_t c = 0; c < kPdfColumns; ++c) {
            CellText& cell = laidOut[r + 1].cells[c];
            cell.text = texts[c];
            cell.face = faceOf(c);
            // A column narrower than its padding would give a negative width; one point is the
            // least the layout gets.
            layout.layOut(cell, std::max(kUnit, widths[c] - 2 * kPadding));
        }
    }
    std::vector<std::vector<Piece>> pages(1);
    double y = 0;
    for (std::size_t r = 0; r < laidOut.size(); ++r) {
        double height = 0;
        for (const CellText& cell : laidOut[r].cells) height = std::max(height, cell.height());
        height += 2 * kPadding;
        // A row that does not fit below the others moves whole to a new page. With a body of 5000
        // and y at 4800, a row of 300 starts the next page at 0. The test on y avoids leaving an
        // empty page before a row that is too tall for any page.
        if (y + height > bodyBottom && y > 0) {
            pages.emplace_back();
            y = 0;
        }
        if (height <= bodyBottom - y) {
            Piece piece;
            piece.row = r;
            piece.top = y;
            piece.height = height;
            for (std::size_t c = 0; c < kPdfColumns; ++c) piece.to[c] = laidOut[r].cells[c].lineTops.size();
            pages.back().push_back(piece);
            y += height;
        } else {
            // Reached only with y at 0, for a row taller than the whole body. cutRow adds pages as
            // it goes, so the next row continues below the last piece on the last page.
            cutRow(laidOut[r], r, bodyBottom, y, 0, pages);
            y = pages.back().back().top + pages.back().back().height;
        }
    }

    // Second pass: paint, knowing the page count.
    const QString date = getYMDSlashDateString(today);
    const int pageCount = int(pages.size());
    QPainter painter(&writer);
    QPen pen(Qt::black);
    pen.setWidthF(kBorder);
    for (int p = 0; p < pageCount; ++p) {
        // The writer already has its first page when painting begins.
        if (p > 0) writer.newPage();
        painter.setPen(pen);
        for (const Piece& piece : pages[std::size_t(p)]) {
            for (std::size_t c = 0; c < kPdfColumns; ++c) {
                const QRectF box(lefts[c], piece.top, widths[c], piece.height);
                painter.drawRect(box);
                layout.paint(painter, laidOut[piece.row].cells[c], box, piece.from[c], piece.to[c]);
            }
        }
        // Painting the cells changed the font, while the footer's width is measured with the
        // regular one.
        painter.setFont(fonts.regular);
        const QString footer = QStringLiteral("%1/%2 - Tessaryn - %3").arg(p + 1).arg(pageCount).arg(date);
        const double footerWidth = footerMetrics.horizontalAdvance(footer);
        painter.drawText(QPointF(pageWidth - kPadding - footerWidth, bodyBottom + kPadding + footerMetrics.ascent()),
                         footer);
    }
    // Ending the painter makes the writer finish the document, so the buffer is complete only
    // after this.
    painter.end();
    buffer.close();

    // The writer gives the page's size in whole points; A4 is 841.89 by 595.28.
    // Same length, so the file's byte offsets stay right.
    QByteArray bytes = buffer.data();
    bytes.replace(QByteArrayLiteral("/MediaBox [0 0 842.000000 595.000000]"),
                  QByteArrayLiteral("/MediaBox [0 0 841.890000 595.280000]"));
    return bytes;
}

QCoro::Task<QByteArray> generatePdf(std::vector<ExportStructure> rows, std::function<DateTimeValue()> clock) {
    // The clock is asked on the caller's thread, before the work moves to the pool. The worker
    // owns its rows and date and shares nothing with the caller.
    const DateTimeValue today = clock();
    auto future = QtConcurrent::run([rows = std::move(rows), today] { return generatePdfBytes(rows, today); });
    co_return co_await future;
}
