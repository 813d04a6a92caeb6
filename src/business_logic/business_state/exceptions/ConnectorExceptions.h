#pragma once

// Refusals of partner websites.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstdint>

class ConnectorForbiddenException final : public UserException {
public:
    explicit ConnectorForbiddenException(ExceptionCause cause)
        : UserException(QStringLiteral("ConnectorForbiddenException ") + cause.toString(), cause) {}
};

class ConnectorAccountConnectionRefusedException final : public UserException {
public:
    explicit ConnectorAccountConnectionRefusedException(int64_t statusCode)
        : UserException(QStringLiteral("ConnectorAccountConnectionRefusedException ") + QString::number(statusCode)),
          m_statusCode(statusCode) {}
    int64_t statusCode() const { return m_statusCode; }

private:
    int64_t m_statusCode;
};

// A connector account kept, not deleted, with the folder that held it, because
// its partner did not delete the account on its side; status names the
// partner's answer ("DeletionStatus.pending", "DeletionStatus.error", ...).
class ConnectorAccountKeptByPartnerException final : public UserException {
public:
    explicit ConnectorAccountKeptByPartnerException(const QString& status)
        : UserException(QStringLiteral("ConnectorAccountKeptByPartnerException ") + status) {}
};
