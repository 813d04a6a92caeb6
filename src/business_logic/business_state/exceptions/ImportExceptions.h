#pragma once

// Imported files that cannot be read, and exports that cannot be written.
// None of these texts ever quotes the file's content.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstdint>

TESSARYN_PLAIN_EXCEPTION(CSVEmptyException, UserException);
TESSARYN_PLAIN_EXCEPTION(NotKeepassFileException, UserException);

class CSVWrongFormatException final : public ProgrammingError {
public:
    explicit CSVWrongFormatException(ExceptionCause cause)
        : ProgrammingError(QStringLiteral("CSVWrongFormatException ") + cause.toString(), cause) {}
};

// A CSV, KeePass or JSON file whose bytes are not UTF-8: "ImportFileNotUtf8Exception
// at byte N", N counted from 0 at the first byte of the first malformed sequence.
class ImportFileNotUtf8Exception final : public UserException {
public:
    explicit ImportFileNotUtf8Exception(int64_t byteOffset)
        : UserException(QStringLiteral("ImportFileNotUtf8Exception at byte ") + QString::number(byteOffset)),
          m_byteOffset(byteOffset) {}
    int64_t byteOffset() const { return m_byteOffset; }

private:
    int64_t m_byteOffset;
};

// A file the readers refuse before or while reading it: a size or count
// limit passed (the limit's name), malformed XML (its line and column), a
// damaged or incomplete workbook (the archive's error or the missing part).
// "ImportFileUnreadableException " and the reason.
class ImportFileUnreadableException final : public UserException {
public:
    explicit ImportFileUnreadableException(QString reason)
        : UserException(QStringLiteral("ImportFileUnreadableException ") + reason), m_reason(std::move(reason)) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// A cell of a workbook export longer than a workbook cell may hold (32,767
// characters): "ExportCellTooLongException " + the element's name + ", " + the
// column's name. The cell's content is never part of it.
class ExportCellTooLongException final : public UserException {
public:
    ExportCellTooLongException(QString elementName, QString column)
        : UserException(QStringLiteral("ExportCellTooLongException ") + elementName + QStringLiteral(", ") + column),
          m_elementName(std::move(elementName)),
          m_column(std::move(column)) {}
    const QString& elementName() const { return m_elementName; }
    const QString& column() const { return m_column; }

private:
    QString m_elementName;
    QString m_column;
};
