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

// The process has no clipboard (it runs without a graphical application).
TESSARYN_PLAIN_EXCEPTION(ClipboardUnavailableException, ProgrammingError);

// A web address that is not http or https was not opened. Addresses come from
// accounts, shared vaults, servers and links, and another scheme could start
// a local program. The scheme is kept for the log; the address never is.
class UrlSchemeNotAllowedException final : public UserException {
public:
    explicit UrlSchemeNotAllowedException(QString scheme)
        : UserException(QStringLiteral("UrlSchemeNotAllowedException")), m_scheme(std::move(scheme)) {}
    const QString& scheme() const { return m_scheme; }

private:
    QString m_scheme;
};

// The desktop could not open a web address (no browser, or it refused).
TESSARYN_PLAIN_EXCEPTION(CannotOpenUrlException, ProgrammingError);
