#pragma once

// Failures of the local files: an input or output error of the file system, and
// a shared-vault identifier that cannot be part of a file name.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstring>

// Reading, writing, copying or deleting a file of the application directory
// failed. The text names the operation, the file name (never its content) and
// the system's reason.
class LocalFileException final : public ProgrammingError {
public:
    LocalFileException(const QString& operation, const QString& fileName, const QString& reason)
        : ProgrammingError(QStringLiteral("LocalFileException: cannot ") + operation + QStringLiteral(" ") + fileName +
                           QStringLiteral(": ") + reason),
          m_reason(reason) {}

    // The system's reason ("No space left on device").
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// A file of the application directory could not be written because of the
// machine, not of the program: no room left (a full disk or quota), a
// read-only file system, no right to write there. An expected condition that
// the user is told, with the system's reason; never a programming error. The
// text names the file (never its directory or content) and the reason.
class StorageWriteException final : public UserException {
public:
    StorageWriteException(const QString& fileName, const QString& reason)
        : UserException(QStringLiteral("StorageWriteException: cannot write ") + fileName + QStringLiteral(": ") +
                        reason),
          m_reason(reason) {}

    // The system's reason ("No space left on device").
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The system's text for an error number ("No space left on device").
inline QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// True for the error numbers of a write that the machine refuses (no room,
// read-only file system, no right to write): those of StorageWriteException.
bool isStorageRefusal(int error);

// The failure of writing the file named fileName with that error number:
// StorageWriteException for a refusal of the machine, LocalFileException
// (operation, the system's text) for any other.
[[noreturn]] void throwWriteFailure(const QString& operation, const QString& fileName, int error);

// A shared-vault identifier that is not made of digits and "_" only; refused
// before any file is touched, so that no identifier can reach outside its
// vault's files. The identifier itself is not quoted.
TESSARYN_PLAIN_EXCEPTION(InvalidSharedVaultIdException, ProgrammingError);
