/*
 * Lets GoogleTest print both row types field by field through PrintTo overloads, and loads the
 * fixture files the import tests read.
 */
#pragma once

// Test failures show import rows whole (test data holds no real secret).

#include "business_logic/services/import/CSVParseResult.h"

#include <QFile>
#include <QString>

#include <ostream>

inline void PrintTo(const CSVParseResultInternetAccount& row, std::ostream* out) {
    *out << "Account{folder=" << row.folder.toStdString() << ", name=" << row.name.toStdString() << ", urls=["
         << row.urls.join(QStringLiteral(" | ")).toStdString() << "], username=" << row.username.toStdString()
         << ", password=" << row.password.toStdString() << ", note=" << row.note.toStdString()
         << ", totp=" << row.totp.toStdString() << "}";
}

inline void PrintTo(const CSVParseResultSecureCode& row, std::ostream* out) {
    *out << "Code{folder=" << row.folder.toStdString() << ", name=" << row.name.toStdString()
         << ", code=" << row.code.toStdString() << ", note=" << row.note.toStdString() << "}";
}

// A file of tests/data/import/.
inline QByteArray importFixture(const char* name) {
    // The directory macro must be a string literal, since it is joined to "/import/" at compile
    // time.
    QFile file(QStringLiteral(TESSARYN_TEST_DATA_DIR "/import/") + QString::fromLatin1(name));
    // A file that can't be opened looks like an empty one, so callers have to check for emptiness
    // before they trust a result.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}
