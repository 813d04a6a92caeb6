#pragma once

// Shared vaults.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <QStringList>

TESSARYN_PLAIN_EXCEPTION(SharedVaultAccessRevokedException, UserException);
TESSARYN_PLAIN_EXCEPTION(SharedVaultMissingException, UserException);
TESSARYN_PLAIN_EXCEPTION(MoveSharedVaultInsideSharedVaultException, UserException);
TESSARYN_PLAIN_EXCEPTION(CannotShareAFolderAlreadyContainingASharedFolder, UserException);
TESSARYN_PLAIN_EXCEPTION(LastOwnerException, UserException);

// A Pro shared vault's key cannot be decrypted with the device's private key.
class SharedVaultSecretKeyDecryptionError final : public UserException {
public:
    explicit SharedVaultSecretKeyDecryptionError(QString sharedVaultId)
        : UserException(QStringLiteral("SharedVaultSecretKeyDecryptionError")), m_sharedVaultId(std::move(sharedVaultId)) {}
    const QString& sharedVaultId() const { return m_sharedVaultId; }

private:
    QString m_sharedVaultId;
};

// Edits of Pro shared vaults that the server refused because the user may no
// longer make them (lowered to reader): they were dropped. Each entry names
// the elements the edits were about and their shared vault, "Bank, Wiki
// (Team)"; the names are the user's data, kept out of the message.
class ProSharedVaultEditsRefusedException final : public UserException {
public:
    explicit ProSharedVaultEditsRefusedException(QStringList changes)
        : UserException(QStringLiteral("ProSharedVaultEditsRefusedException")), m_changes(std::move(changes)) {}
    const QStringList& changes() const { return m_changes; }

private:
    QStringList m_changes;
};

// An element handed to a shared-item story that is none of the kinds the story
// acts on (internet account, secure code, connector account, folder).
TESSARYN_PLAIN_EXCEPTION(UnexpectedCredentialKindException, ProgrammingError);
