/*
 * Declares the failures a user can meet with Shamir backups and public keys; one of them also
 * carries a reason that callers can read apart from the message.
 */
#pragma once

// Shamir backups and recoveries, and the public keys they rely on.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(ShamirRecoveryAlreadyPendingException, UserException);
TESSARYN_PLAIN_EXCEPTION(ShamirConfigNotFoundException, UserException);
TESSARYN_PLAIN_EXCEPTION(SharingPublicKeyMismatchException, UserException);
TESSARYN_PLAIN_EXCEPTION(SigningPublicKeyMismatchException, UserException);
TESSARYN_PLAIN_EXCEPTION(AlreadySignedException, UserException);

class IncorrectShamirConfigChainException final : public UserException {
public:
    // The base is built before m_reason, so the message copies reason before it is moved away.
    explicit IncorrectShamirConfigChainException(QString reason)
        : UserException(QStringLiteral("IncorrectShamirConfigChainException: ") + reason), m_reason(std::move(reason)) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
