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

// The system's text for an error number ("No space left on device").
inline QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A shared-vault identifier that is not made of digits and "_" only; refused
// before any file is touched, so that no identifier can reach outside its
// vault's files. The identifier itself is not quoted.
TESSARYN_PLAIN_EXCEPTION(InvalidSharedVaultIdException, ProgrammingError);
