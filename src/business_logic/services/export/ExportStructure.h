#pragma once

// One exported row, built by the vault engines and sorted and encoded by the
// export story. Every text is present (empty when there is nothing). The
// password and the one-time key are secrets: the text form hides them.
//
// Also here: the file formats written from the rows that need nothing but
// text (CSV and JSON), and the reader of the JSON form.

#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/import/CSVParseResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

struct ExportStructure {
    QString name;
    // Addresses; empty for secure codes.
    QStringList urls;
    // Login; empty for secure codes.
    QString username;
    // Password, or the code of a secure code.
    QString password;
    QString note;
    // Folder path (generatePath).
    QString folder;
    // The one-time key as an "otpauth://totp/" address, or empty.
    QString totp;

    // The addresses a row lists: an account's addresses without the empty ones.
    static QStringList addressesOf(const QStringList& urls);

    bool operator==(const ExportStructure&) const = default;
    // "ExportStructure(name: ..., urls: [...], username: ..., password: ***,
    // note: ***, folder: ..., totp: ***)".
    QString toString() const;

    // The cells of the workbook and PDF tables, in their column order: folder,
    // name, username, password, the addresses one per line, note and key.
    static constexpr std::size_t kTableColumns = 7;
    std::array<QString, kTableColumns> tableCells() const;

    // The CSV table: the header "folder", "name", "username", "password",
    // "url", "urls", "note", "totp", then per row its folder, name, username,
    // password, first address (or empty), all addresses joined with " - ",
    // note and key.
    static std::vector<QStringList> toCsvRows(const std::vector<ExportStructure>& rows);

    // The JSON form: an array with one object per row, keys "folder", "name",
    // "username", "password", "urls" (array of texts), "note", "totp", in this order.
    static Json toJson(const std::vector<ExportStructure>& rows);
    // Its compact UTF-8 text, without byte-order mark (as compactJson(toJson(rows))).
    static QByteArray toJsonText(const std::vector<ExportStructure>& rows);

    // Reads the JSON form from UTF-8 text already checked (byte-order mark
    // removed): an empty text gives no rows; the text must be an array of
    // objects; "name", "username", "password", "note", "folder" and "totp" are
    // texts, null or missing (the empty text); "urls" an array of texts, null or
    // missing. An object with addresses, or with a name and a login, is an
    // internet account (empty addresses left out); any other a secure code whose
    // code is the password. JsonTypeError naming the key (or "[i]" for the i-th
    // element), JsonFormatError for malformed JSON or nesting deeper than
    // kMaxJsonDepth, ImportFileUnreadableException for a limit passed. The text
    // is read one element at a time.
    static std::vector<CSVParseResult> fromJson(QByteArrayView utf8Text);
};

// The CSV text of a table: U+FEFF, then the rows joined by CR LF with no line
// end after the last; cells joined by ","; a cell holding a comma, a double
// quote, a carriage return or a line feed written between double quotes with
// its double quotes doubled, any other cell bare.
QString encodeCSV(const std::vector<QStringList>& rows);
