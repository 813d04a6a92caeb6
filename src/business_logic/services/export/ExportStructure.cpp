/*
 * Turns export rows into the shapes the output formats need: a cell table for CSV, a JSON tree or
 * its compact text, and a fixed set of cells per row for the workbook and PDF tables. CSV takes
 * two steps: toCsvRows builds the table with its header, then encodeCSV quotes and joins any such
 * table. The functions share no state and keep the rows in the order given. Passwords and one-time
 * keys pass through in clear, except in toString.
 */
#include "business_logic/services/export/ExportStructure.h"

#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/JsonRead.h"

// Order and duplicates are kept; only empty texts are dropped.
QStringList ExportStructure::addressesOf(const QStringList& urls) {
    QStringList kept;
    kept.reserve(urls.size());
    for (const QString& url : urls) {
        if (!url.isEmpty()) kept.append(url);
    }
    return kept;
}

QString ExportStructure::toString() const {
    // The arg overload taking several texts replaces all markers in one pass, so a name that
    // itself contains "%2" is not filled in again.
    return QStringLiteral("ExportStructure(name: %1, urls: [%2], username: %3, password: ***, note: ***, folder: %4, "
                          "totp: ***)")
        .arg(name, urls.join(QStringLiteral(", ")), username, folder);
}

std::vector<QStringList> ExportStructure::toCsvRows(const std::vector<ExportStructure>& rows) {
    std::vector<QStringList> table;
    table.reserve(rows.size() + 1);
    table.push_back({QStringLiteral("folder"), QStringLiteral("name"), QStringLiteral("username"),
                     QStringLiteral("password"), QStringLiteral("url"), QStringLiteral("urls"), QStringLiteral("note"),
                     QStringLiteral("totp")});
    for (const ExportStructure& row : rows) {
        // Addresses "a" and "b" give "a" under url and "a - b" under urls; without addresses both
        // cells are empty, so the row still has eight cells.
        table.push_back({row.folder, row.name, row.username, row.password,
                         row.urls.isEmpty() ? QString() : row.urls.front(), row.urls.join(QStringLiteral(" - ")),
                         row.note, row.totp});
    }
    return table;
}

Json ExportStructure::toJson(const std::vector<ExportStructure>& rows) {
    Json array = Json::array();
    for (const ExportStructure& row : rows) {
        Json urls = Json::array();
        for (const QString& url : row.urls) urls.push_back(toStd(url));
        Json object = Json::object();
        object["folder"] = toStd(row.folder);
        object["name"] = toStd(row.name);
        object["username"] = toStd(row.username);
        object["password"] = toStd(row.password);
        object["urls"] = std::move(urls);
        object["note"] = toStd(row.note);
        object["totp"] = toStd(row.totp);
        array.push_back(std::move(object));
    }
    return array;
}

// Writes straight into one string instead of building toJson's tree. Keys and their order are
// spelled out in both functions, so a change to one must be made in the other.
QByteArray ExportStructure::toJsonText(const std::vector<ExportStructure>& rows) {
    std::string out;
    out += '[';
    bool firstRow = true;
    for (const ExportStructure& row : rows) {
        if (!firstRow) out += ',';
        firstRow = false;
        out += '{';
        compactjson::appendKey(out, "folder");
        compactjson::appendString(out, row.folder);
        out += ',';
        compactjson::appendKey(out, "name");
        compactjson::appendString(out, row.name);
        out += ',';
        compactjson::appendKey(out, "username");
        compactjson::appendString(out, row.username);
        out += ',';
        compactjson::appendKey(out, "password");
        compactjson::appendString(out, row.password);
        out += ',';
        compactjson::appendKey(out, "urls");
        out += '[';
        for (qsizetype i = 0; i < row.urls.size(); ++i) {
            if (i > 0) out += ',';
            compactjson::appendString(out, row.urls[i]);
        }
        out += "],";
        compactjson::appendKey(out, "note");
        compactjson::appendString(out, row.note);
        out += ',';
        compactjson::appendKey(out, "totp");
        compactjson::appendString(out, row.totp);
        out += '}';
    }
    out += ']';
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString encodeCSV(const std::vector<QStringList>& rows) {
    QString text;
    text += QChar(0xFEFF);
    bool firstRow = true;
    for (const QStringList& row : rows) {
        // The line end goes before every row but the first, which leaves none after the last; an
        // empty table gives the byte-order mark alone.
        if (!firstRow) text += QLatin1String("\r\n");
        firstRow = false;
        for (qsizetype j = 0; j < row.size(); ++j) {
            if (j > 0) text += u',';
            const QString& cell = row[j];
            const bool quoted = cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\r') ||
                                cell.contains(u'\n');
            if (!quoted) {
                text += cell;
                continue;
            }
            text += u'"';
            // The cell a"b becomes "a""b"; line breaks are copied as they are, so a note of
            // several lines stays one cell.
            for (QChar c : cell) {
                if (c == u'"') text += u'"';
                text += c;
            }
            text += u'"';
        }
    }
    return text;
}

std::array<QString, ExportStructure::kTableColumns> ExportStructure::tableCells() const {
    // The order must match the column order of the tables. A text left out here would still
    // compile and leave the last cell empty.
    return {folder, name, username, password, urls.join(u'\n'), note, totp};
}
