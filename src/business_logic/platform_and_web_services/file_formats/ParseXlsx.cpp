/*
 * Turns the bytes of a workbook into import results, one sheet after another in the workbook's
 * order. parseXlsx opens the zip archive, follows relationships from the package root to the main
 * part and on to shared strings, styles and sheets, and lets readSheet map the rows. Parts are
 * streamed through ZipEntryDevice into an XML reader, so the size limits act while data is being
 * unpacked. WorkbookContext carries strings, date styles, date system and row count between the
 * steps; the first three must be filled before the first sheet is read, because cells depend on
 * them.
 */
#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/services/import/ImportXml.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

[[noreturn]] void throwDamaged(const QString& what) {
    throw ImportFileUnreadableException(QStringLiteral("damaged workbook: ") + what);
}

// ---- the archive -------------------------------------------------------------------

class ZipArchive;

// One part of the archive, read as a stream and stopped as soon as it passes
// its limit or the workbook's (whatever its header declared).
class ZipEntryDevice final : public QIODevice {
public:
    // Takes over the opened zip file, which the destructor closes. The workbook total is a
    // reference into the ZipArchive, so the archive must outlive the device.
    ZipEntryDevice(zip_file_t* file, int64_t& workbookBytes) : m_file(file), m_workbookBytes(workbookBytes) {
        open(QIODevice::ReadOnly);
    }
    ~ZipEntryDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }
    // What stopped the reading, if anything.
    const std::optional<QString>& limitPassed() const { return m_limit; }
    const std::optional<QString>& zipError() const { return m_zipError; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // The first reason to stop is kept and later reads fail at once, so readXml can still find
        // it after the XML reader has given up.
        if (m_limit || m_zipError) return -1;
        const zip_int64_t read = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (read < 0) {
            m_zipError = QString::fromUtf8(zip_file_strerror(m_file));
            return -1;
        }
        m_entryBytes += read;
        // Both counters grow by the bytes really unpacked, and the chunk that crosses a limit is
        // not handed on. The workbook total carries over from part to part and counts a part again
        // if it is read again.
        m_workbookBytes += read;
        if (m_entryBytes > importlimits::kMaxZipEntryBytes) {
            m_limit = QString::fromLatin1(importlimits::kZipEntryBytesName);
            return -1;
        }
        if (m_workbookBytes > importlimits::kMaxWorkbookBytes) {
            m_limit = QString::fromLatin1(importlimits::kWorkbookBytesName);
            return -1;
        }
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    int64_t& m_workbookBytes;
    int64_t m_entryBytes = 0;
    std::optional<QString> m_limit;
    std::optional<QString> m_zipError;
};

class ZipArchive {
public:
    explicit ZipArchive(QByteArrayView bytes) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to take over the buffer, so the caller's bytes must stay alive as
        // long as the archive.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
            // An opened archive owns its source; only when opening fails does the source still
            // belong to this constructor and need freeing.
            if (!m_archive) zip_source_free(source);
        }
        if (!m_archive) {
            // Copied before the error object is released, since the message text may belong to it.
            const QString message = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throwDamaged(message);
        }
        zip_error_fini(&error);
    }
    // Discards instead of closing, because the archive is opened read-only and there is nothing to
    // write back.
    ~ZipArchive() { zip_discard(m_archive); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const QString& name) const { return locate(name) >= 0; }

    // Reads the part through the body (a QXmlStreamReader over it); a failure
    // of the stream becomes its own error rather than the XML reader's.
    template <class Body>
    void readXml(const QString& name, const Body& body) {
        const zip_int64_t index = locate(name);
        if (index < 0) throwDamaged(QStringLiteral("a part is missing"));
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The declared size only allows an early refusal; a missing or too small one is caught by
        // the device's own counting during the read.
        if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > zip_uint64_t(importlimits::kMaxZipEntryBytes)) {
            importlimits::throwLimitPassed(importlimits::kZipEntryBytesName);
        }
        zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
        if (!file) throwDamaged(QString::fromUtf8(zip_strerror(m_archive)));
        // Declared before the reader, so that the reader, which points to the device, is destroyed
        // first.
        ZipEntryDevice device(file, m_workbookBytes);
        QXmlStreamReader reader(&device);
        try {
            body(reader);
        } catch (const ImportFileUnreadableException&) {
            // To the XML reader a stopped device looks like a cut-off document, so the caught
            // error may be a mere consequence. The device's own reason therefore takes precedence,
            // and the original error goes on only if there is none.
            if (device.limitPassed()) importlimits::throwLimitPassed(device.limitPassed()->toLatin1().constData());
            if (device.zipError()) throwDamaged(*device.zipError());
            throw;
        }
    }

private:
    zip_int64_t locate(const QString& name) const {
        const QByteArray utf8 = name.toUtf8();
        // The exact name is tried first, so that an entry differing only in case is not taken in
        // its place. The second search serves archives whose references and entry names disagree
        // in case.
        zip_int64_t index = zip_name_locate(m_archive, utf8.constData(), 0);
        if (index < 0) index = zip_name_locate(m_archive, utf8.constData(), ZIP_FL_NOCASE);
        return index;
    }

    zip_t* m_archive = nullptr;
    int64_t m_workbookBytes = 0;
};

// ---- XML walking -------------------------------------------------------------------

// The next start element at any depth, or false at the end of the document.
bool nextStart(QXmlStreamReader& reader) {
    while (true) {
        switch (readImportXmlToken(reader)) {
            case QXmlStreamReader::StartElement: return true;
            case QXmlStreamReader::EndDocument: return false;
            default: break;
        }
    }
}

QStringView attribute(const QXmlStreamReader& reader, QLatin1StringView name) {
    // The callers compare, convert or copy the view before the reader moves on to another token;
    // keep it that way.
    return reader.attributes().value(name);
}

// The relationship id of a <sheet> (r:id, whatever the prefix).
QString relationshipId(const QXmlStreamReader& reader) {
    for (const QXmlStreamAttribute& a : reader.attributes()) {
        // An unprefixed attribute has no namespace in XML, so this test tells the relationship id
        // from a plain id attribute.
        if (a.name() == QLatin1StringView("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
    }
    return QString();
}

// The code unit of an escape "_xHHHH_" (four hexadecimal digits) at the start
// of text, if there is one.
std::optional<char16_t> escapedCodeUnit(QStringView text) {
    if (text.size() < 7 || !text.startsWith(u"_x") || text[6] != u'_') return std::nullopt;
    const QStringView digits = text.sliced(2, 4);
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return std::nullopt;
    return char16_t(digits.toUShort(nullptr, 16));
}

// A workbook text with its escapes "_xHHHH_" replaced by the UTF-16 code unit
// they stand for (workbooks write so the characters XML cannot hold, such as
// control characters and carriage returns, and "_x005F_" for an underscore
// that would otherwise start an escape). A malformed escape, or a surrogate
// without its other half in the escape right after it, stays as written.
QString decodeXstring(const QString& text) {
    const QLatin1StringView start("_x");
    qsizetype at = text.indexOf(start);
    if (at < 0) return text;
    const QStringView view(text);
    QString decoded;
    decoded.reserve(text.size());
    qsizetype done = 0;  // the text before this index is in decoded
    // The search resumes behind what was consumed, so a decoded underscore cannot start a second
    // escape: "_x005F_x000D_" becomes the literal text "_x000D_", not a carriage return.
    for (; at >= 0; at = text.indexOf(start, done)) {
        decoded += view.sliced(done, at - done);
        const std::optional<char16_t> unit = escapedCodeUnit(view.sliced(at));
        const std::optional<char16_t> next =
            unit && QChar::isHighSurrogate(*unit) ? escapedCodeUnit(view.sliced(at + 7)) : std::nullopt;
        // A character beyond U+FFFF is written as two adjacent escapes, so "_xD83D__xDE00_" uses
        // up 14 places for one character. The pair is taken whole or not at all, so that decoding
        // adds no lone half.
        if (next && QChar::isLowSurrogate(*next)) {
            decoded += QChar(*unit);
            decoded += QChar(*next);
            done = at + 14;
        } else if (unit && !QChar::isSurrogate(*unit)) {
            decoded += QChar(*unit);
            done = at + 7;
        } else {
            // Only the underscore is passed over, because a real escape may begin right behind it:
            // in "_x_x000D_" the second underscore starts one.
            decoded += u'_';
            done = at + 1;
        }
    }
    decoded += view.sliced(done);
    return decoded;
}

// A rich or plain text (<si>, <is>): its <t> and the <t> of its runs, without
// phonetic runs; each <t> decoded on its own.
QString readRichText(QXmlStreamReader& reader) {
    QString text;
    while (nextImportXmlChild(reader)) {
        if (reader.name() == QLatin1StringView("t")) {
            text += decodeXstring(readImportXmlText(reader));
        } else if (reader.name() == QLatin1StringView("r")) {
            while (nextImportXmlChild(reader)) {
                if (reader.name() == QLatin1StringView("t")) {
                    text += decodeXstring(readImportXmlText(reader));
                } else {
                    skipImportXmlElement(reader);
                }
            }
        } else {
            skipImportXmlElement(reader);
        }
        // Checked after each child, so that a text made of many runs is stopped while it grows,
        // not once it is complete.
        if (text.size() > importlimits::kMaxCellCharacters) {
            importlimits::throwLimitPassed(importlimits::kCellCharactersName);
        }
    }
    return text;
}

// ---- parts -------------------------------------------------------------------------

struct Relationship {
    QString target;
    QString type;
};

// Target paths are relative to the folder of the part whose relationships
// they are, or absolute from the archive's root.
QString resolveTarget(const QString& baseFolder, const QString& target) {
    // From the folder "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
    // "../docs/a.xml" gives "docs/a.xml". Entry names in the archive have no leading slash, hence
    // the cut. A ".." at the root is dropped.
    if (target.startsWith(u'/')) return target.mid(1);
    QStringList parts = baseFolder.isEmpty() ? QStringList() : baseFolder.split(u'/');
    for (const QString& piece : target.split(u'/')) {
        if (piece == QLatin1StringView("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (!piece.isEmpty() && piece != QLatin1StringView(".")) {
            parts.append(piece);
        }
    }
    return parts.join(u'/');
}

QHash<QString, Relationship> readRelationships(ZipArchive& archive, const QString& relsName,
                                               const QString& baseFolder) {
    QHash<QString, Relationship> relationships;
    // A missing relationships part is not an error here: parseXlsx keeps its default name for the
    // main part, and a sheet that needs a relationship fails when it is looked up.
    if (!archive.has(relsName)) return relationships;
    archive.readXml(relsName, [&](QXmlStreamReader& reader) {
        while (nextStart(reader)) {
            if (reader.name() != QLatin1StringView("Relationship")) continue;
            // An external target is no entry of the archive and must not be resolved as a path
            // within it.
            if (attribute(reader, QLatin1StringView("TargetMode")) == QLatin1StringView("External")) continue;
            relationships.insert(attribute(reader, QLatin1StringView("Id")).toString(),
                                 Relationship{resolveTarget(baseFolder, attribute(reader, QLatin1StringView("Target")).toString()),
                                              attribute(reader, QLatin1StringView("Type")).toString()});
        }
    });
    return relationships;
}

bool isOfType(const Relationship& relationship, QLatin1StringView kind) {
    // Only the last segment is compared, because the strict and transitional forms of the format
    // use different prefixes. Searching anywhere in the type would not do, as the transitional
    // prefix itself contains "officeDocument".
    return relationship.type.endsWith(u'/' + QString(kind));
}

// Shared strings, held as one text and the start of each string in it.
class SharedStrings {
public:
    void append(const QString& text) {
        // Starts are held in 32 bits, so the total is checked before the cast below could wrap.
        // Appending "ab" and then "c" gives the starts 0 and 2; a string ends where the next one
        // starts, and the last one at the end of the text.
        if (m_text.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
            importlimits::throwLimitPassed(importlimits::kZipEntryBytesName);
        }
        m_starts.push_back(uint32_t(m_text.size()));
        m_text += text;
    }
    // The string at index (one text per index, however often it is used).
    QString at(int64_t index) {
        if (index < 0 || uint64_t(index) >= m_starts.size()) {
            throwDamaged(QStringLiteral("shared string index out of range"));
        }
        // QString shares its storage between copies, so a text used by thousands of cells is cut
        // out of m_text once and then only referenced.
        const auto cached = m_used.constFind(index);
        if (cached != m_used.constEnd()) return *cached;
        const std::size_t i = std::size_t(index);
        const uint32_t start = m_starts[i];
        const uint32_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : uint32_t(m_text.size());
        QString text = m_text.mid(start, end - start);
        m_used.insert(index, text);
        return text;
    }

private:
    QString m_text;
    std::vector<uint32_t> m_starts;
    QHash<int64_t, QString> m_used;
};

void readSharedStrings(ZipArchive& archive, const QString& name, SharedStrings& strings) {
    archive.readXml(name, [&](QXmlStreamReader& reader) {
        while (nextStart(reader)) {
            if (reader.name() == QLatin1StringView("si")) strings.append(readRichText(reader));
        }
    });
}

// Whether a number format shows dates or times: d, m, y, h or s outside quoted
// text, escaped characters and bracketed sections (colours, locales; an
// elapsed-time section such as [h] counts).
bool isDateFormatCode(QStringView code) {
    // "yyyy-mm-dd" and "[h]:mm" are dates. "General" and "0.00" contain none of the letters, and
    // "[Red]0" is no date because the bracketed part is jumped over. A quote or bracket that is
    // never closed ends the scan as no date.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0) return false;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // These take the next character as a literal, a width or a fill, so that character
            // says nothing about dates and is skipped.
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) return false;
            const QStringView inside = code.sliced(i + 1, close - i - 1);
            bool elapsed = !inside.isEmpty();
            for (QChar e : inside) elapsed = elapsed && QStringLiteral("hHmMsS").contains(e);
            if (elapsed) return true;
            i = close;
        } else {
            switch (c.toLower().unicode()) {
                case u'd': case u'm': case u'y': case u'h': case u's': return true;
                default: break;
            }
        }
    }
    return false;
}

// Built-in formats normally have no code in the file, so they can be recognised by number alone.
bool isBuiltInDateFormat(int64_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// For each cell style (cellXfs, in order), whether it shows dates.
std::vector<bool> readDateStyles(ZipArchive& archive, const QString& name) {
    QHash<int64_t, bool> customFormats;
    std::vector<bool> styles;
    archive.readXml(name, [&](QXmlStreamReader& reader) {
        while (nextStart(reader)) {
            if (reader.name() == QLatin1StringView("numFmt")) {
                bool ok = false;
                const int64_t id = attribute(reader, QLatin1StringView("numFmtId")).toLongLong(&ok);
                if (ok) customFormats.insert(id, isDateFormatCode(attribute(reader, QLatin1StringView("formatCode"))));
            } else if (reader.name() == QLatin1StringView("cellXfs")) {
                while (nextImportXmlChild(reader)) {
                    if (reader.name() == QLatin1StringView("xf")) {
                        bool ok = false;
                        const int64_t id = attribute(reader, QLatin1StringView("numFmtId")).toLongLong(&ok);
                        const auto custom = customFormats.constFind(id);
                        // A code given in the file takes precedence over the built-in meaning of
                        // its id. The lookup relies on the number formats standing ahead of
                        // cellXfs, as they do in a styles part. Every xf adds an entry, date or
                        // not, since a cell's style is an index into this list.
                        styles.push_back(ok && (custom != customFormats.constEnd() ? *custom : isBuiltInDateFormat(id)));
                        if (int64_t(styles.size()) > importlimits::kMaxRows) {
                            importlimits::throwLimitPassed(importlimits::kRowsName);
                        }
                    }
                    skipImportXmlElement(reader);
                }
            }
        }
    });
    return styles;
}

// ---- cell values -------------------------------------------------------------------

QString numberText(double value) {
    // Whole numbers are printed as integers because the shortest form from to_chars may use an
    // exponent, such as 1e+05 for 100000. The bound stays below 2^63 (about 9.22e18), so the cast
    // cannot overflow. Other values get the shortest text that reads back as the same double.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        return QString::number(static_cast<int64_t>(value));
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, end - buffer);
}

QString dateTimeText(const QDate& date, int64_t secondsOfDay) {
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Midnight is left out, so in the result a time of 00:00:00 cannot be told from a plain date.
    if (secondsOfDay != 0) text += QTime(0, 0).addSecs(int(secondsOfDay)).toString(QStringLiteral("'T'HH:mm:ss"));
    return text;
}

// A serial date of the 1900 system (serial 1 is 1 January 1900, with the
// system's fictitious 29 February 1900 at 60) or of the 1904 system.
QString serialDateText(double serial, bool date1904) {
    // The negated range also sends NaN to numberText. In the 1900 system the last serial accepted
    // as a whole day, 2958465, is 31 December 9999.
    if (!(serial >= 0 && serial < 2958466)) return numberText(serial);
    int64_t days = static_cast<int64_t>(std::floor(serial));
    int64_t seconds = std::llround((serial - double(days)) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds and becomes 86400.
    // This has to come before the base is chosen, because a day rounded up to 60 needs the other
    // base.
    if (seconds >= 86400) {
        ++days;
        seconds = 0;
    }
    // Two bases step over the fictitious day: 59 days after 31 December 1899 is 28 February 1900,
    // and 61 days after 30 December 1899 is 1 March. Serial 60 itself gives 28 February again. An
    // ordinary value such as 45000.5 becomes 2023-03-15T12:00:00.
    QDate base = date1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    return dateTimeText(base.addDays(days), seconds);
}

QString isoDateText(const QString& text) {
    // Tried as a date with time, then as a date, then as a time alone; text that is none of these
    // is returned unchanged. A lone time is put on 31 December 1899, the day that serial 0 has in
    // the 1900 system, so "13:30:00" becomes "1899-12-31T13:30:00". Fractions of a second are cut
    // off.
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) return dateTimeText(date, 0);
        const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        if (time.isValid()) return dateTimeText(QDate(1899, 12, 31), time.msecsSinceStartOfDay() / 1000);
        return text;
    }
    return dateTimeText(value.date(), value.time().msecsSinceStartOfDay() / 1000);
}

struct CellReference {
    int64_t row = 0;
    int64_t column = 0;
};

// "AB12" (the row part may be missing).
std::optional<CellReference> parseReference(QStringView text) {
    CellReference reference;
    qsizetype i = 0;
    while (i < text.size() && text[i].isLetter()) {
        const char16_t c = text[i].toUpper().unicode();
        if (c < u'A' || c > u'Z') return std::nullopt;
        // Letters are base-26 digits with A as 1, so "AB" is 1 * 26 + 2 = 28 and columns count
        // from 1. Testing the limit inside the loop keeps a long run of letters from overflowing
        // the sum.
        reference.column = reference.column * 26 + (c - u'A' + 1);
        if (reference.column > importlimits::kMaxColumns) importlimits::throwLimitPassed(importlimits::kColumnsName);
        ++i;
    }
    if (i == 0) return std::nullopt;
    bool ok = true;
    if (i < text.size()) {
        // Row 0 is refused here because 0 in the result means that the reference had no row part.
        reference.row = text.sliced(i).toLongLong(&ok);
        if (!ok || reference.row <= 0) return std::nullopt;
    }
    return reference;
}

// ---- sheets ------------------------------------------------------------------------

struct WorkbookContext {
    SharedStrings strings;
    std::vector<bool> dateStyles;
    bool date1904 = false;
    // Data rows of all sheets together, so that the row limit holds for the whole workbook.
    int64_t rows = 0;
    // Header cells set this too, so a workbook with nothing but a header row gives an empty list
    // instead of CSVEmptyException.
    bool anyCell = false;
};

struct Cell {
    QString type;
    // A cell without a style attribute uses the first cell style, hence 0.
    int64_t style = 0;
    std::optional<QString> value;
    std::optional<QString> inlineText;
};

// The text of a cell; whether it is a text cell.
std::pair<QString, bool> cellText(const Cell& cell, WorkbookContext& context) {
    // The flag in the result matters to the header row alone, where readSheet takes column names
    // only from text cells. Data cells use the text whatever the flag says.
    const QString value = cell.value.value_or(QString());
    if (cell.type == QLatin1StringView("s")) {
        bool ok = false;
        const int64_t index = value.trimmed().toLongLong(&ok);
        // A shared string cell without a readable index has no text to fall back on, unlike the
        // other types below, which keep the raw value.
        if (!ok) throwDamaged(QStringLiteral("shared string index out of range"));
        return {context.strings.at(index), true};
    }
    if (cell.type == QLatin1StringView("inlineStr")) {
        return {cell.inlineText ? *cell.inlineText : decodeXstring(value), true};
    }
    if (cell.type == QLatin1StringView("str")) return {decodeXstring(value), true};
    if (cell.type == QLatin1StringView("b")) {
        if (value.trimmed() == QLatin1StringView("1")) return {QStringLiteral("true"), false};
        if (value.trimmed() == QLatin1StringView("0")) return {QStringLiteral("false"), false};
        return {value, false};
    }
    if (cell.type == QLatin1StringView("e")) return {value, false};
    if (cell.type == QLatin1StringView("d")) return {isoDateText(value.trimmed()), false};
    // A number.
    if (!cell.value) return {QString(), false};
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok) return {value, false};
    // A style index outside the list is not an error; the cell is then shown as a plain number.
    const bool isDate = cell.style >= 0 && std::size_t(cell.style) < context.dateStyles.size() &&
                        context.dateStyles[std::size_t(cell.style)];
    return {isDate ? serialDateText(number, context.date1904) : numberText(number), false};
}

// One sheet: row 1 names the columns; every other row is mapped as it is read.
void readSheet(ZipArchive& archive, const QString& name, WorkbookContext& context,
               std::vector<CSVParseResult>& results) {
    archive.readXml(name, [&](QXmlStreamReader& reader) {
        std::optional<ImportColumns> columns;
        std::vector<int> fieldOfColumn;
        std::vector<std::optional<QString>> header;
        bool sawRow = false;
        int64_t rowNumber = 0;
        while (nextStart(reader)) {
            if (reader.name() != QLatin1StringView("row")) continue;
            const QStringView r = attribute(reader, QLatin1StringView("r"));
            // A row without a number follows the one before it. Numbers must rise strictly, so row
            // 1 cannot come back and there is at most one header per sheet.
            if (!r.isEmpty()) {
                bool ok = false;
                const int64_t number = r.toLongLong(&ok);
                if (!ok || number <= rowNumber) throwDamaged(QStringLiteral("rows out of order"));
                rowNumber = number;
            } else {
                ++rowNumber;
            }
            const bool isHeader = rowNumber == 1;
            if (!isHeader && !columns) {
                // The sheet's first row is not row 1: no column has a name.
                columns = ImportColumns::fromHeader(header);
                fieldOfColumn = columns->fieldOfColumn(0);
            }
            ImportRowFields fields;
            bool rowHasCell = false;
            int64_t column = 0;
            while (nextImportXmlChild(reader)) {
                if (reader.name() != QLatin1StringView("c")) {
                    skipImportXmlElement(reader);
                    continue;
                }
                // Set before unnamed columns are filtered out, so a row whose cells all lie in
                // such columns still counts and still reaches csvResultFromFields.
                rowHasCell = true;
                const QStringView ref = attribute(reader, QLatin1StringView("r"));
                if (!ref.isEmpty()) {
                    const std::optional<CellReference> parsed = parseReference(ref);
                    // References may leave columns out but not repeat or go back, so a column has
                    // at most one cell per row. It also makes column at least 1, which keeps the
                    // subtraction for j from wrapping.
                    if (!parsed || (parsed->row != 0 && parsed->row != rowNumber) || parsed->column <= column) {
                        throwDamaged(QStringLiteral("bad cell reference"));
                    }
                    column = parsed->column;
                } else {
                    ++column;
                    if (column > importlimits::kMaxColumns) importlimits::throwLimitPassed(importlimits::kColumnsName);
                }
                const std::size_t j = std::size_t(column - 1);
                const int field = isHeader ? -1 : (j < fieldOfColumn.size() ? fieldOfColumn[j] : -1);
                // The values of unnamed columns are not interpreted, so a bad shared string index
                // in one of them does not stop the import.
                if (!isHeader && field < 0) {
                    skipImportXmlElement(reader);
                    continue;
                }
                Cell cell;
                cell.type = attribute(reader, QLatin1StringView("t")).toString();
                const QStringView style = attribute(reader, QLatin1StringView("s"));
                if (!style.isEmpty()) cell.style = style.toLongLong();
                while (nextImportXmlChild(reader)) {
                    if (reader.name() == QLatin1StringView("v")) {
                        cell.value = readImportXmlText(reader);
                    } else if (reader.name() == QLatin1StringView("is")) {
                        cell.inlineText = readRichText(reader);
                    } else {
                        skipImportXmlElement(reader);
                    }
                }
                auto [text, isText] = cellText(cell, context);
                if (isHeader) {
                    // Columns missing from row 1 become empty entries, so that positions in header
                    // stay equal to column positions. With cells only in A and C, header has three
                    // entries and the second is empty.
                    if (header.size() < j + 1) header.resize(j + 1);
                    if (isText) header[j] = std::move(text);
                } else {
                    fields[std::size_t(field)] = std::move(text);
                }
            }
            if (rowHasCell) {
                context.anyCell = true;
                sawRow = true;
            }
            if (isHeader) {
                columns = ImportColumns::fromHeader(header);
                fieldOfColumn = columns->fieldOfColumn(header.size());
                continue;
            }
            if (!rowHasCell) continue;
            // Counted before mapping, so rows that yield no result use up the limit as well;
            // header rows and rows without cells do not.
            if (++context.rows > importlimits::kMaxRows) importlimits::throwLimitPassed(importlimits::kRowsName);
            // Every named column is in the row's map (missing cells empty).
            for (std::size_t f = 0; f < kImportFieldCount; ++f) {
                if (columns->column[f] >= 0 && !fields[f]) fields[f] = QString();
            }
            if (std::optional<CSVParseResult> result = csvResultFromFields(fields)) {
                results.push_back(std::move(*result));
            }
        }
        (void)sawRow;
    });
}

}  // namespace

std::vector<CSVParseResult> parseXlsx(QByteArrayView bytes) {
    // The size is tested before libzip is given the bytes.
    if (bytes.size() > importlimits::kMaxFileBytes) importlimits::throwLimitPassed(importlimits::kFileBytesName);
    ZipArchive archive(bytes);

    // The main part, then its relationships.
    QString workbookName = QStringLiteral("xl/workbook.xml");
    for (const Relationship& r : readRelationships(archive, QStringLiteral("_rels/.rels"), QString())) {
        // The usual name above stays in use when the root relationships are absent or list no main
        // part.
        if (isOfType(r, QLatin1StringView("officeDocument"))) workbookName = r.target;
    }
    const qsizetype slash = workbookName.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : workbookName.left(slash);
    // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels". Without a slash, slash is -1 and
    // mid(0) takes the whole name.
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") +
                             workbookName.mid(slash + 1) + QStringLiteral(".rels");
    const QHash<QString, Relationship> relationships = readRelationships(archive, relsName, folder);

    WorkbookContext context;
    // Kept in document order, because the hash of relationships has no dependable order and the
    // results must follow the sheets.
    std::vector<QString> sheetIds;
    archive.readXml(workbookName, [&](QXmlStreamReader& reader) {
        while (nextStart(reader)) {
            if (reader.name() == QLatin1StringView("workbookPr")) {
                const QStringView date1904 = attribute(reader, QLatin1StringView("date1904"));
                context.date1904 = date1904 == QLatin1StringView("1") || date1904 == QLatin1StringView("true");
            } else if (reader.name() == QLatin1StringView("sheet")) {
                sheetIds.push_back(relationshipId(reader));
                if (int64_t(sheetIds.size()) > importlimits::kMaxColumns) {
                    importlimits::throwLimitPassed(importlimits::kColumnsName);
                }
            }
        }
    });

    // Has to finish before the loop over the sheets, whose cells look up strings and styles by
    // index. The order in which the hash yields the two parts does not matter, since neither needs
    // the other.
    for (const Relationship& r : relationships) {
        if (isOfType(r, QLatin1StringView("sharedStrings"))) readSharedStrings(archive, r.target, context.strings);
        if (isOfType(r, QLatin1StringView("styles"))) context.dateStyles = readDateStyles(archive, r.target);
    }

    std::vector<CSVParseResult> results;
    for (const QString& id : sheetIds) {
        const auto found = relationships.constFind(id);
        if (found == relationships.constEnd()) throwDamaged(QStringLiteral("a sheet part is missing"));
        // Chart sheets and other kinds hold no cells.
        if (!isOfType(*found, QLatin1StringView("worksheet"))) continue;
        readSheet(archive, found->target, context, results);
    }
    if (!context.anyCell) throw CSVEmptyException();
    return results;
}
