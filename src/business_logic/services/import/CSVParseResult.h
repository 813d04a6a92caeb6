#pragma once

// One row read from an import file: an internet account candidate or a secure
// code candidate, with its folder path ("/"-separated, empty for the root).
// Every text is present (the empty text when there is none). Two rows are
// equal when they are of the same kind with equal fields (lists element by
// element); the hash follows the same fields.
//
// Also here: the mapping of a row of named columns (CSV, XLSX) to a result,
// shared by the CSV and workbook readers.

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include <vector>

struct CSVParseResultInternetAccount {
    QString folder;
    QString note;
    QString name;
    QStringList urls;
    QString username;
    QString password;
    // An "otpauth://totp/" address, a bare key, or empty.
    QString totp;

    bool operator==(const CSVParseResultInternetAccount&) const = default;
};

struct CSVParseResultSecureCode {
    QString folder;
    QString note;
    QString name;
    QString code;

    bool operator==(const CSVParseResultSecureCode&) const = default;
};

using CSVParseResult = std::variant<CSVParseResultInternetAccount, CSVParseResultSecureCode>;

// The common fields of either kind.
const QString& csvResultFolder(const CSVParseResult& row);
const QString& csvResultName(const CSVParseResult& row);
const QString& csvResultNote(const CSVParseResult& row);

// For logs and test failures: the kind and name, the folder and the addresses;
// the login shows, the password, code, note and key as "***".
QString csvResultToString(const CSVParseResult& row);

template <>
struct std::hash<CSVParseResultInternetAccount> {
    std::size_t operator()(const CSVParseResultInternetAccount& row) const noexcept;
};
template <>
struct std::hash<CSVParseResultSecureCode> {
    std::size_t operator()(const CSVParseResultSecureCode& row) const noexcept;
};

struct UrlsSeparators {
    // Split on " - " when the text holds it, else on line feeds when it holds
    // one, else on ","; else the text alone. Pieces are not trimmed.
    static QStringList toList(const QString& text);
};

// The fields a row of named columns can give, in the order of the synonym table.
enum class ImportField { name, urls, username, password, note, folder, totp };
inline constexpr std::size_t kImportFieldCount = 7;

// A row's value per field: absent when the row has none of the field's column
// names (the first name of the field's list that the row has wins, even when
// its cell is empty).
using ImportRowFields = std::array<std::optional<QString>, kImportFieldCount>;

// The result of a row: an internet account when it has addresses, or a name
// and a login, or a one-time key; else a secure code when it has a name and a
// password or a note (the code is the password, else the note); else none.
std::optional<CSVParseResult> csvResultFromFields(const ImportRowFields& fields);

// Where each field is found in a header: the last column bearing the first of
// the field's names present in the header, or -1. Header names are compared
// exactly; an absent name (a column without a text name) matches nothing.
struct ImportColumns {
    std::array<int, kImportFieldCount> column{-1, -1, -1, -1, -1, -1, -1};

    static ImportColumns fromHeader(std::span<const std::optional<QString>> header);
    // For each header position, the field read from it, or -1.
    std::vector<int> fieldOfColumn(std::size_t headerSize) const;
};

// The results of rows given as maps of column name to cell text, in order
// (rows that are neither kind are dropped).
std::vector<CSVParseResult> csvListFromMapList(const std::vector<QHash<QString, QString>>& rows);
