/*
 * Exception types for encrypted content that cannot be read; the shared vault one also carries the
 * vault's identifier and name, so a handler need not parse the message.
 */
#pragma once

// Encrypted texts that cannot be read.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstdint>

TESSARYN_PLAIN_EXCEPTION(BadCryptoFormatException, UserException);
TESSARYN_PLAIN_EXCEPTION(DecryptionException, ProgrammingError);

class UnableToDecryptProSharedVaultException final : public ProgrammingError {
public:
    // The base class is initialised first, so the message copies the name before the member
    // initialiser moves it away.
    UnableToDecryptProSharedVaultException(int64_t sharedVaultId, QString sharedVaultName)
        : ProgrammingError(QStringLiteral("UnableToDecryptProSharedVaultException ") + QString::number(sharedVaultId) +
                           QStringLiteral(", ") + sharedVaultName),
          m_sharedVaultId(sharedVaultId),
          m_sharedVaultName(std::move(sharedVaultName)) {}
    int64_t sharedVaultId() const { return m_sharedVaultId; }
    const QString& sharedVaultName() const { return m_sharedVaultName; }

private:
    int64_t m_sharedVaultId;
    QString m_sharedVaultName;
};
