// Recovering a forgotten master password with password backup keys.

#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/perso_data_file/PersoDataFileContent.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <sodium.h>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

// The index names no personal vault of the vault list.
TESSARYN_PLAIN_EXCEPTION(PasswordRecoveryUnknownVaultError, ProgrammingError);

namespace {

// keys: a JSON list of texts, or else one key.
std::vector<QString> passwordRecoveryKeysOf(const QString& keys) {
    const QByteArray bytes = keys.toUtf8();
    try {
        const Json json = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (json.is_array()) {
            std::vector<QString> list;
            bool allTexts = true;
            for (const Json& key : json) {
                if (!key.is_string()) {
                    allTexts = false;
                    break;
                }
                const std::string& text = key.get_ref<const std::string&>();
                list.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }
            if (allTexts) return list;
        }
    } catch (const std::exception&) {
        // not JSON: one key
    }
    return {keys};
}

// The master password the backup line holds under the key; none when the
// key does not open it (a wrong key, a key of another size, a damaged line).
std::optional<QString> passwordRecoveryOpenBackup(const QString& backup, const SecretBuffer& key) {
    try {
        DecryptionResult result = TessarynCryptographyV2::decryptWithSecretKey(backup, key.view());
        if (result.isSuccess && result.decryptedText) return std::move(*result.decryptedText);
    } catch (const std::exception&) {
        // not a secret-key text, or a key of another size
    }
    return std::nullopt;
}

}  // namespace

QString RecoveredPersoVaultData::toString() const {
    return QStringLiteral("RecoveredPersoVaultData(vaultData: ***, passwordBackupKey: ***)");
}

QCoro::Task<RecoveredPersoVaultData> PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(
    int64_t vaultIndex, QString keys) {
    addLog(QStringLiteral("retrieveVaultDataFromPasswordBackupKey"));
    auto reading = PersoVaultPersistor::read(vaultIndex);
    const std::optional<QString> fileText = co_await std::move(reading);
    if (!fileText) throw EmptyVaultDataException();
    const PersoDataFileContent file = PersoDataFileContent::fromString(*fileText);
    if (file.encryptedMasterPasswordBackup.isEmpty()) {
        addLog(QStringLiteral("The encryptedMasterPasswordBackup is empty."));
        throw DecryptionException();
    }

    const std::vector<QString> list = passwordRecoveryKeysOf(keys);
    addLog(QStringLiteral("%1 password backup keys to test.").arg(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::optional<SecretBuffer> key = PersoVaultSecrets::keyBytes(list[i]);
        if (!key) {
            addLog(QStringLiteral("The password backup key %1  could not be base64 decoded.").arg(i));
            continue;
        }
        std::optional<QString> password = passwordRecoveryOpenBackup(file.encryptedMasterPasswordBackup, *key);
        if (!password) {
            addLog(QStringLiteral("Password backup key %1 failed to decrypt backup.").arg(i));
            continue;
        }
        auto opening = PersoVaultSecrets::openPasswordText(file.encryptedVaultContent, std::move(*password));
        std::optional<QString> content = co_await std::move(opening);
        if (!content) {
            addLog(QStringLiteral("The password was recovered with key %1, but the data could not be decrypted "
                                  "with this password.")
                       .arg(i));
            throw DecryptionException();
        }
        co_return RecoveredPersoVaultData{std::move(*content), list[i]};
    }
    addLog(QStringLiteral("No password backup key could decrypt the password backup !"));
    throw DecryptionException();
}

QCoro::Task<> PasswordRecoveryStories::encryptDataWithNewPassword(int64_t vaultIndex, QString vaultData,
                                                                  QString passwordBackupKey, QString newPassword) {
    addLog(QStringLiteral("encryptDataWithNewPassword"));
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vaultIndex));
    if (!engine) throw PasswordRecoveryUnknownVaultError();
    const std::optional<SecretBuffer> key = PersoVaultSecrets::key32Bytes(passwordBackupKey);
    if (!key) throw InvalidPersoVaultMaterialError();
    QByteArray clear = vaultData.toUtf8();
    std::optional<RawPersoVaultContent> read;
    std::exception_ptr unreadable;
    try {
        read = RawPersoVaultContent::fromJsonString(
            std::string_view(clear.constData(), static_cast<std::size_t>(clear.size())));
    } catch (...) {
        unreadable = std::current_exception();
    }
    sodium_memzero(clear.data(), static_cast<std::size_t>(clear.size()));
    if (unreadable) std::rethrow_exception(unreadable);
    RawPersoVaultContent content = std::move(*read);

    // The contacts' data backups hold every device's password: they are made
    // again under the new one by the device synchronisations, until one goes
    // through (noted before the file, so that nothing leaves the new password
    // in force without it).
    auto noting = ShouldForceBackupUpdates::clearForced(vaultIndex);
    co_await std::move(noting);

    // The new password and its registration for the other devices in one
    // write: the file never opens under the new password without the queued
    // "updateMasterPassword". The file first (through the vault's one
    // writer), then the has-password flag: the flag never announces a
    // password the file does not have.
    content.eventQueue.push_back(
        MasterPasswordUpdate{content.metadata.currentDeviceIndex, newPassword, DateTimeValue::now()});
    const SecretBuffer password = SecretBuffer::fromUtf8(newPassword);
    PersoVaultFileSnapshot snapshot{std::move(content), SecretBuffer::copyOf(password.view()),
                                    TessarynCryptographyV2::encryptWithSecretKey(newPassword, key->view()),
                                    !password.constantTimeEquals(
                                        SecretBuffer::fromUtf8(PersoVaultEngine::defaultMasterPassword()))};
    auto writing = engine->fileWriter()->write(std::move(snapshot));
    co_await std::move(writing);

    // The new password is in force: what follows reaches the server when it
    // can (a failure of it is reported and is not the recovery's).
    auto unlocking = engine->authWithPassword(newPassword);
    co_await std::move(unlocking);
    auto syncing = engine->syncAfterRecoveredPassword();
    co_await std::move(syncing);
}
