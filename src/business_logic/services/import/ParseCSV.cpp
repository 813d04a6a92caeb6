#include "business_logic/services/import/ParseCSV.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/import/ImportLimits.h"

#include <QStringView>

#include <cstdint>
#include <exception>
#include <stdexcept>

namespace {

struct CsvDialect {
    QStringView lineEnd;
    QChar delimiter;
};

const QString kCrLf = QStringLiteral("\r\n");
const QString kCr = QStringLiteral("\r");
const QString kLf = QStringLiteral("\n");

// A reading that cannot go on (an unreadable quoted cell).
class CsvReadingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks the text under one dialect, handing each cell (its raw characters,
// and whether it was quoted) and each row end to the sink. A sink's endRow
// gives false to stop. Throws CsvReadingError for an unreadable quoted cell.
template <class Sink>
void tokenize(QStringView text, const CsvDialect& dialect, Sink& sink) {
    const QChar* const data = text.data();
    const qsizetype size = text.size();
    const QChar delimiter = dialect.delimiter;
    const QChar end0 = dialect.lineEnd[0];
    const bool twoCharEnd = dialect.lineEnd.size() == 2;
    const QChar end1 = twoCharEnd ? dialect.lineEnd[1] : QChar();
    const auto lineEndAt = [&](qsizetype i) {
        return data[i] == end0 && (!twoCharEnd || (i + 1 < size && data[i + 1] == end1));
    };
    const qsizetype lineEndSize = dialect.lineEnd.size();

    qsizetype i = 0;
    if (size == 0) return;
    while (true) {
        // One cell starts at i.
        if (i < size && data[i] == u'"') {
            const qsizetype start = i + 1;
            qsizetype j = start;
            bool doubled = false;
            while (true) {
                if (j >= size) throw CsvReadingError("unreadable quoted field: not closed");
                if (data[j] == u'"') {
                    if (j + 1 < size && data[j + 1] == u'"') {
                        doubled = true;
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            sink.cell(QStringView(data + start, j - start), doubled);
            i = j + 1;
            if (i < size && data[i] != delimiter && !lineEndAt(i)) {
                throw CsvReadingError("unreadable quoted field: text after its closing quote");
            }
        } else {
            const qsizetype start = i;
            while (i < size && data[i] != delimiter && !lineEndAt(i)) ++i;
            sink.cell(QStringView(data + start, i - start), false);
        }
        if (i >= size) {
            sink.endRow();
            return;
        }
        if (data[i] == delimiter) {
            ++i;
            continue;
        }
        // A line end.
        i += lineEndSize;
        if (!sink.endRow()) return;
        if (i >= size) return;
    }
}

// Counts rows and the cells of the first row.
struct CountingSink {
    int64_t rows = 0;
    int64_t firstRowCells = 0;
    int64_t cells = 0;
    void cell(QStringView, bool) { ++cells; }
    bool endRow() {
        if (rows == 0) firstRowCells = cells;
        ++rows;
        cells = 0;
        return true;
    }
};

struct TrialResult {
    int64_t rows = 0;
    int64_t firstRowCells = 0;
    bool accepted() const { return rows >= 2 && firstRowCells >= 2; }
};

// The trial's counts, or none when its reading fails.
std::optional<TrialResult> runTrial(QStringView text, const CsvDialect& dialect) {
    CountingSink sink;
    try {
        tokenize(text, dialect, sink);
    } catch (const CsvReadingError&) {
        return std::nullopt;
    }
    return TrialResult{sink.rows, sink.firstRowCells};
}

struct ChosenDialect {
    CsvDialect dialect;
    int64_t rows;
};

// The trials in their order; the accepted dialect and its row count. Each
// delimiter is tried with the line ends in turn, always from "\r\n": the line
// end one delimiter settles on (or a reading that fails on that delimiter,
// such as a quoted first cell followed by another delimiter) does not decide
// it for the next delimiter. A failed trial counts as fewer than two rows.
ChosenDialect robustParse(QStringView text) {
    bool anyTwoRows = false;
    for (QChar delimiter : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
        for (QStringView lineEnd : {QStringView(kCrLf), QStringView(kCr), QStringView(kLf)}) {
            const std::optional<TrialResult> trial = runTrial(text, CsvDialect{lineEnd, delimiter});
            if (!trial || trial->rows < 2) continue;
            if (trial->accepted()) return {{lineEnd, delimiter}, trial->rows};
            // This line end splits the text into rows: the next delimiter.
            anyTwoRows = true;
            break;
        }
    }
    if (!anyTwoRows) throw CSVEmptyException();
    throw std::runtime_error("No suitable delimiter could be found");
}

QString cellText(QStringView raw, bool doubledQuotes) {
    if (!doubledQuotes) return raw.toString();
    QString text = raw.toString();
    text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

void checkCellLength(QStringView raw) {
    if (raw.size() > importlimits::kMaxCellCharacters) importlimits::throwLimitPassed(importlimits::kCellCharactersName);
}

// Reads the accepted dialect: the header, then each data row straight into
// its result (only the columns the fields read are kept).
class MappingSink {
public:
    std::vector<CSVParseResult> results;
    int64_t dataRows = 0;

    void cell(QStringView raw, bool doubled) {
        ++m_cells;
        if (m_cells > importlimits::kMaxColumns) importlimits::throwLimitPassed(importlimits::kColumnsName);
        checkCellLength(raw);
        if (!m_columns) {
            m_header.push_back(cellText(raw, doubled).toLower().trimmed());
            return;
        }
        const std::size_t j = std::size_t(m_cells - 1);
        if (j < m_fieldOfColumn.size() && m_fieldOfColumn[j] >= 0) {
            m_fields[std::size_t(m_fieldOfColumn[j])] = cellText(raw, doubled).trimmed();
        }
    }

    bool endRow() {
        const int64_t cells = m_cells;
        m_cells = 0;
        if (!m_columns) {
            if (!m_skippedColumnRow && !m_header.empty() && m_header.front()->startsWith(QLatin1String("column"))) {
                m_skippedColumnRow = true;
                m_header.clear();
                return true;
            }
            m_columns = ImportColumns::fromHeader(m_header);
            m_fieldOfColumn = m_columns->fieldOfColumn(m_header.size());
            return true;
        }
        ++dataRows;
        if (cells < int64_t(m_header.size())) throw std::runtime_error("a row has fewer cells than the header");
        ImportRowFields fields;
        for (std::size_t f = 0; f < kImportFieldCount; ++f) {
            if (m_columns->column[f] >= 0) fields[f] = std::move(m_fields[f]);
            m_fields[f] = QString();
        }
        if (std::optional<CSVParseResult> result = csvResultFromFields(fields)) results.push_back(std::move(*result));
        return true;
    }

    bool hasHeader() const { return m_columns.has_value(); }

private:
    std::vector<std::optional<QString>> m_header;
    std::optional<ImportColumns> m_columns;
    std::vector<int> m_fieldOfColumn;
    std::array<QString, kImportFieldCount> m_fields;
    int64_t m_cells = 0;
    bool m_skippedColumnRow = false;
};

}  // namespace

std::vector<CSVParseResult> parseCSV(const QString& text) {
    if (text.isEmpty()) throw CSVEmptyException();
    QStringView view(text);
    const QChar first = view.front();
    const bool keepFirst = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z') || first == u'"' ||
                           first == u'\'';
    if (!keepFirst) view = view.sliced(view.size() >= 2 && first.isHighSurrogate() && view[1].isLowSurrogate() ? 2 : 1);

    try {
        const ChosenDialect chosen = robustParse(view);
        // The header (one or two rows) and the data rows below it.
        if (chosen.rows - 1 > importlimits::kMaxRows) importlimits::throwLimitPassed(importlimits::kRowsName);
        MappingSink sink;
        tokenize(view, chosen.dialect, sink);
        if (!sink.hasHeader()) throw std::runtime_error("a \"column\" header row with no row after it");
        if (sink.dataRows == 0) throw CSVEmptyException();
        return std::move(sink.results);
    } catch (const CSVEmptyException&) {
        throw;
    } catch (const ImportFileUnreadableException&) {
        throw;
    } catch (...) {
        throw CSVWrongFormatException(std::current_exception());
    }
}
