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

// A connector account of a multiple deletion that its partner did not delete
// on its side: the vault keeps it. One class per answer of the partner, whose
// text is what the user is told for that answer.
class ConnectorDeletionPendingException final : public UserException {
public:
    ConnectorDeletionPendingException()
        : UserException(QStringLiteral("The account deletion on the website is in process. This item will be "
                                       "deleted from your vault soon.")) {}
};
class ConnectorDeletionDeniedException final : public UserException {
public:
    ConnectorDeletionDeniedException()
        : UserException(QStringLiteral("The account deletion on the website was refused. Please contact your site "
                                       "administrator.")) {}
};
class ConnectorDeletionCanceledException final : public UserException {
public:
    ConnectorDeletionCanceledException()
        : UserException(QStringLiteral("The account deletion on the website was cancelled. Please contact your site "
                                       "administrator.")) {}
};
class ConnectorDeletionFailedException final : public UserException {
public:
    ConnectorDeletionFailedException()
        : UserException(QStringLiteral("The account deletion on the website failed.")) {}
};

// A partner's redirection address (it carries a connection token) that is not
// https (plain http only to this machine): not opened.
class UnsafePartnerRedirectionException final : public UserException {
public:
    UnsafePartnerRedirectionException()
        : UserException(QStringLiteral("The partner's redirection address is not a secure (https) address.")) {}
};
