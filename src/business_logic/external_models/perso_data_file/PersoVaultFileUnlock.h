#pragma once

// The worker side of unlocking a personal vault: from the vault file's bytes
// and the master password to the parsed content, in one worker, so that only
// the result comes back to the UI thread.
//
// The file's bytes are read where they are: the encrypted content's box is
// decoded from them straight into guarded memory and decrypted there, and the
// content is parsed from those clear bytes in place. The whole text is copied
// once (the box into the buffer); no UTF-16 form of it is ever made.

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

struct PersoVaultFileUnlockResult {
    // False for a wrong password or an altered or malformed encrypted content
    // (as DecryptionResult::error()); the content is then absent.
    bool isSuccess = false;
    std::optional<RawPersoVaultContent> content;
    // The file's second part, as PersoDataFileContent holds it.
    QString encryptedMasterPasswordBackup;
    // With ContentErrors::Keep: the error that kept a decrypted text from
    // being read as a content (isSuccess is then true and content absent).
    std::exception_ptr contentError;
    // The key the content opened under, when the file is a text of the kind
    // this program writes ("formatP003-argon2id13"): the vault's writer may
    // keep it, so that an unlock costs one derivation and not two.
    std::optional<PasswordDerivedKey> fileKey;
};

// What becomes of a decrypted text that is not a content: raised, or kept in
// the result (the caller tells a damaged content from a damaged file).
enum class PersoVaultContentErrors { Raise, Keep };

// The content's element counter as the file holds it, or raised in the worker
// to every identifier this device already used
// (RawPersoVaultContent::raiseElementCounterToOwnIdentifiers, a walk over the
// whole log that an unlock then spares the UI thread).
enum class PersoVaultElementCounter { AsWritten, RaisedToOwnIdentifiers };

class PersoVaultFileUnlock {
public:
    // Runs in the calling thread (a worker). Raises StateError("Pattern matching
    // error") for a file that does not hold exactly one line feed (as
    // PersoDataFileContent::fromString), BadCryptoFormatException for an
    // encrypted content in neither password format, and the errors of
    // RawPersoVaultContent::fromJsonString for clear text that is not a
    // content. A decryption failure that must be reported goes to toReport.
    static PersoVaultFileUnlockResult decryptAndRead(QByteArrayView fileBytes, const QString& password,
                                                     std::exception_ptr& toReport,
                                                     PersoVaultContentErrors contentErrors = PersoVaultContentErrors::Raise,
                                                     PersoVaultElementCounter counter = PersoVaultElementCounter::AsWritten);

    // decryptAndRead in the password workers' pool; the decryption failure is
    // reported here (under TessarynCryptographyV2::kDecryptContext), other
    // errors are rethrown.
    static QCoro::Task<PersoVaultFileUnlockResult> unlock(
        QByteArray fileBytes, QString password, PersoVaultContentErrors contentErrors = PersoVaultContentErrors::Raise,
        PersoVaultElementCounter counter = PersoVaultElementCounter::AsWritten);
};
