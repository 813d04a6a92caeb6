#include "business_logic/platform_and_web_services/file_formats/GenerateXlsx.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int64_t kXlsxMaxCellCharacters = 32'767;
constexpr double kXlsxMaxColumnWidth = 255;
constexpr std::size_t kXlsxColumns = ExportStructure::kTableColumns;
constexpr std::size_t kXlsxWrappedColumns = 6;

const std::array<const char*, kXlsxColumns> kXlsxHeader{"folder", "name", "username", "password", "urls", "note", "totp"};

// Characters as the workbook counts them (code points).
int64_t xlsxCharacterCount(QStringView text) {
    int64_t count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

int64_t xlsxLongestLine(QStringView text) {
    int64_t longest = 0;
    for (QStringView line : text.tokenize(u'\n')) longest = std::max(longest, xlsxCharacterCount(line));
    return longest;
}

bool isXlsxHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A cell's text as the writer is to be given it. A workbook text stands for a
// character XML cannot hold by an escape "_xHHHH_" (a UTF-16 code unit in
// hexadecimal); the writer escapes carriage returns and control characters
// itself, but not what follows: an underscore that would start an escape
// ("_x" and four hexadecimal digits, whatever comes next, since an escape the
// writer adds may come next) becomes "_x005F_", U+0000 (where the writer
// would end the text) "_x0000_", the non-characters U+FFFE and U+FFFF their
// escapes.
QString xlsxWrittenText(const QString& text) {
    QString written;
    written.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool startsEscape = c == u'_' && i + 6 <= text.size() && text[i + 1] == u'x' &&
                                  std::all_of(text.begin() + i + 2, text.begin() + i + 6, isXlsxHexDigit);
        if (startsEscape || c == u'\0' || c == QChar(0xFFFE) || c == QChar(0xFFFF)) {
            written += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        } else {
            written += c;
        }
    }
    return written;
}

[[noreturn]] void throwXlsxWriterError(const QString& operation, lxw_error error) {
    throw LocalFileException(operation, QStringLiteral("export workbook"), QString::fromUtf8(lxw_strerror(error)));
}

// Owns the writer's workbook until it is closed (a workbook that is never
// closed is freed without writing).
struct XlsxWorkbookHandle {
    lxw_workbook* workbook = nullptr;
    ~XlsxWorkbookHandle() {
        if (workbook) lxw_workbook_free(workbook);
    }
};

}  // namespace

QByteArray generateXlsx(const std::vector<ExportStructure>& rows) {
    return generateXlsx(rows, TessarynFiles::applicationDirectory());
}

QByteArray generateXlsx(const std::vector<ExportStructure>& rows, const QString& parentDirectory) {
    // Every cell is checked before anything is written.
    std::array<double, kXlsxWrappedColumns> widths{};
    for (std::size_t c = 0; c < kXlsxWrappedColumns; ++c) widths[c] = double(std::strlen(kXlsxHeader[c]));
    for (const ExportStructure& row : rows) {
        const std::array<QString, kXlsxColumns> cells = row.tableCells();
        for (std::size_t c = 0; c < kXlsxColumns; ++c) {
            const QString& cell = cells[c];
            // The writer's limit holds for the text it is given.
            if (xlsxCharacterCount(xlsxWrittenText(cell)) > kXlsxMaxCellCharacters) {
                throw ExportCellTooLongException(row.name, QString::fromLatin1(kXlsxHeader[c]));
            }
            if (c < kXlsxWrappedColumns) {
                widths[c] = std::max(widths[c], double(xlsxLongestLine(cell)));
            }
        }
    }

    // QTemporaryDir: created 0700 under a "v6-" name, removed with its content on every way out.
    QTemporaryDir directory(QDir(parentDirectory).filePath(QStringLiteral("v6-export-XXXXXX")));
    if (!directory.isValid()) {
        throw LocalFileException(QStringLiteral("create"), QStringLiteral("export directory"), directory.errorString());
    }
    const QByteArray directoryPath = QFile::encodeName(directory.path());
    const QString filePath = directory.filePath(QStringLiteral("v6-export.xlsx"));
    const QByteArray encodedFilePath = QFile::encodeName(filePath);

    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        options.tmpdir = const_cast<char*>(directoryPath.constData());
        options.use_zip64 = LXW_FALSE;
        XlsxWorkbookHandle handle{workbook_new_opt(encodedFilePath.constData(), &options)};
        if (!handle.workbook) throwXlsxWriterError(QStringLiteral("create"), LXW_ERROR_MEMORY_MALLOC_FAILED);
        lxw_worksheet* sheet = workbook_add_worksheet(handle.workbook, "Tessaryn by Ostrel");
        lxw_format* bold = workbook_add_format(handle.workbook);
        lxw_format* wrap = workbook_add_format(handle.workbook);
        if (!sheet || !bold || !wrap) throwXlsxWriterError(QStringLiteral("create"), LXW_ERROR_MEMORY_MALLOC_FAILED);
        format_set_bold(bold);
        format_set_text_wrap(wrap);

        for (std::size_t c = 0; c < kXlsxColumns; ++c) {
            const lxw_error error = worksheet_write_string(sheet, 0, lxw_col_t(c), kXlsxHeader[c], bold);
            if (error != LXW_NO_ERROR) throwXlsxWriterError(QStringLiteral("write"), error);
        }
        lxw_row_t rowIndex = 1;
        for (const ExportStructure& row : rows) {
            const std::array<QString, kXlsxColumns> cells = row.tableCells();
            for (std::size_t c = 0; c < kXlsxColumns; ++c) {
                const QByteArray utf8 = xlsxWrittenText(cells[c]).toUtf8();
                const lxw_error error = worksheet_write_string(sheet, rowIndex, lxw_col_t(c), utf8.constData(),
                                                               c < kXlsxWrappedColumns ? wrap : nullptr);
                if (error != LXW_NO_ERROR) throwXlsxWriterError(QStringLiteral("write"), error);
            }
            ++rowIndex;
        }
        for (std::size_t c = 0; c < kXlsxWrappedColumns; ++c) {
            // A little room beside the longest line, as spreadsheet programs size a column.
            const double width = std::min(kXlsxMaxColumnWidth, widths[c] + 1);
            const lxw_error error = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
            if (error != LXW_NO_ERROR) throwXlsxWriterError(QStringLiteral("write"), error);
        }
        lxw_workbook* workbook = handle.workbook;
        handle.workbook = nullptr;  // workbook_close frees it, whatever it returns
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR) throwXlsxWriterError(QStringLiteral("write"), closed);
    }

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw LocalFileException(QStringLiteral("read"), QStringLiteral("export workbook"), file.errorString());
    }
    QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    return bytes;
}
