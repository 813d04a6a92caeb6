#pragma once

// Failures of the desktop platform.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstdint>

// The command that opens a browser ended with a non-zero exit code and an error output.
class CannotOpenBrowser final : public ProgrammingError {
public:
    CannotOpenBrowser(QString standardError, int64_t exitCode, QString browserName)
        : ProgrammingError(QStringLiteral("CannotOpenBrowser ") + browserName + QStringLiteral(", exitCode: ") +
                           QString::number(exitCode) + QStringLiteral(", stderr: ") + standardError),
          m_standardError(std::move(standardError)),
          m_exitCode(exitCode),
          m_browserName(std::move(browserName)) {}
    const QString& standardError() const { return m_standardError; }
    int64_t exitCode() const { return m_exitCode; }
    const QString& browserName() const { return m_browserName; }

private:
    QString m_standardError;
    int64_t m_exitCode;
    QString m_browserName;
};
