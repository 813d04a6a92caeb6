// Unlocking the vault, and this device's master password: checking it,
// choosing one and going back to the built-in one.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

const QString kAuthWithPasswordContext = QStringLiteral("perso_vault.authWithPassword");
const QString kAuthWithoutPasswordContext = QStringLiteral("perso_vault.authWithoutPassword");
const QString kRegisterPasswordContext = QStringLiteral("PersoVaultOrchestrator.registerPassword");

// The vault file's bytes (none when there is no file), read in a worker under
// the vault files' lock: the encrypted text goes to the decryption as it is.
QCoro::Task<std::optional<QByteArray>> authMethodsReadVaultFile(int64_t index) {
    SyncScope turn = co_await PersoVaultPersistor::lock().acquire();
    const QString path = TessarynFiles::getFile(PersoVaultPersistor::fileName(index));
    auto future = QtConcurrent::run([path] {
        std::pair<std::optional<QByteArray>, std::exception_ptr> read;
        try {
            read.first = TessarynFiles::readFile(path);
        } catch (...) {
            read.second = std::current_exception();
        }
        return read;
    });
    auto read = co_await future;
    if (read.second) std::rethrow_exception(read.second);
    co_return std::move(read.first);
}

// Removes the last queued event equal to that one (the queue may have moved meanwhile).
void authMethodsUnqueue(std::vector<TessarynEvent>& queue, const TessarynEvent& event) {
    const auto it = std::find(queue.rbegin(), queue.rend(), event);
    if (it != queue.rend()) queue.erase(std::next(it).base());
}

}  // namespace

// ---- unlock -------------------------------------------------------------------

QCoro::Task<PersoVaultDecryptedFile> PersoVaultEngine::_authenticateWithPassword(QString password) {
    const auto self = shared_from_this();
    auto reading = authMethodsReadVaultFile(m_description.index);
    std::optional<QByteArray> file = co_await std::move(reading);
    if (!file) throw EmptyVaultDataException();

    // Identifiers this device already used are never handed out again: the
    // counter is raised in the worker.
    auto unlocking = PersoVaultFileUnlock::unlock(std::move(*file), password, PersoVaultContentErrors::Keep,
                                                  PersoVaultElementCounter::RaisedToOwnIdentifiers);
    PersoVaultFileUnlockResult opened = co_await std::move(unlocking);
    // The backup line is the file's, whatever follows.
    setEncryptedMasterPasswordBackup(opened.encryptedMasterPasswordBackup);
    if (!opened.isSuccess) throw WrongMasterPasswordException();

    setMasterPassword(password);
    if (needsBiometrySetup) {
        needsBiometrySetup = false;
        try {
            auto storing = setupAuthenticationWithBiometrics();
            co_await std::move(storing);
        } catch (...) {
            reportException(std::current_exception(), kAuthWithPasswordContext);
        }
    }
    co_return PersoVaultDecryptedFile{std::move(opened.content), opened.contentError, std::move(opened.fileKey)};
}

QCoro::Task<PersoVaultDecryptedFile> PersoVaultEngine::_authenticateWithoutPassword() {
    const auto self = shared_from_this();
    auto hasChosen = HasPasswordPersistor::hasPassword(m_description.index);
    if (co_await std::move(hasChosen)) throw WrongMasterPasswordException();
    auto opening = _authenticateWithPassword(defaultMasterPassword());
    co_return co_await std::move(opening);
}

QCoro::Task<> PersoVaultEngine::authWithPassword(QString password) {
    const auto self = shared_from_this();
    auto unlocking = unlockWith(std::move(password), kAuthWithPasswordContext);
    co_await std::move(unlocking);
}

QCoro::Task<> PersoVaultEngine::authWithoutPassword() {
    const auto self = shared_from_this();
    auto hasChosen = HasPasswordPersistor::hasPassword(m_description.index);
    if (co_await std::move(hasChosen)) throw WrongMasterPasswordException();
    auto unlocking = unlockWith(defaultMasterPassword(), kAuthWithoutPasswordContext);
    co_await std::move(unlocking);
}

// A failed attempt leaves the secrets as they were before it (the backup line
// excepted: it is the file's), the vault locked.
QCoro::Task<> PersoVaultEngine::unlockWith(QString password, QString context) {
    const auto self = shared_from_this();
    std::optional<SecretBuffer> previousPassword;
    if (m_masterPassword) previousPassword = SecretBuffer::copyOf(m_masterPassword->view());
    const auto restorePassword = [this, &previousPassword] {
        m_masterPassword = std::move(previousPassword);
        needsBiometrySetup = false;
    };

    PersoVaultDecryptedFile opened;
    try {
        auto authenticating = _authenticateWithPassword(password);
        opened = co_await std::move(authenticating);
    } catch (...) {
        restorePassword();
        throw;
    }

    std::optional<std::vector<TrustedContactCache>> previousContacts = m_trustedContacts;
    std::exception_ptr failure;
    try {
        if (opened.contentError) std::rethrow_exception(opened.contentError);
        if (!opened.content) throw CorruptedVaultDataException();
        // Its element counter already raised to this device's own identifiers.
        rawContent = std::move(opened.content);
        auto loading = _refreshSharedVaultList();
        co_await std::move(loading);
        _refreshTrustedContactList();
        _rebuildFullState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The writer's first write reuses the key the file opened under.
        if (opened.fileKey) m_fileWriter->keepKey(SecretBuffer::fromUtf8(password), std::move(*opened.fileKey));
        co_return;
    }

    reportException(failure, context);
    rawContent.reset();
    sharedVaults = {};
    m_trustedContacts = std::move(previousContacts);
    restorePassword();
    if (value()->isUnlocked()) setValue(std::make_shared<const PersoVaultStateLocked>());
    throw CorruptedVaultDataException();
}

// ---- master password ----------------------------------------------------------------

bool PersoVaultEngine::checkPassword(const QString& password) const {
    return masterPasswordBytes().constantTimeEquals(SecretBuffer::fromUtf8(password));
}

bool PersoVaultEngine::hasPassword() const {
    return !masterPasswordBytes().constantTimeEquals(SecretBuffer::fromUtf8(defaultMasterPassword()));
}

QString PersoVaultEngine::_getLastPasswordBackupKey() const {
    if (rawContent) {
        const auto& queue = rawContent->eventQueue;
        for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
            if (const auto* generated = it->getIf<PasswordBackupKeyGenerationEvent>()) {
                return generated->passwordBackupKey;
            }
        }
        const auto& stored = rawContent->eventList;
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
            if (const auto* generated = it->second.getIf<PasswordBackupKeyGenerationEvent>()) {
                return generated->passwordBackupKey;
            }
        }
    }
    throw StateError("Password backup key should have been set.");
}

QCoro::Task<> PersoVaultEngine::registerPassword(QString newPassword) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    RawPersoVaultContent& content = requireRawContent();
    const QString backupKey = _getLastPasswordBackupKey();
    const QString newBackupLine = PersoVaultSecrets::sealUnderBase64Key(newPassword, backupKey);

    const TessarynEvent change =
        MasterPasswordUpdate{content.metadata.currentDeviceIndex, newPassword, DateTimeValue::now()};
    content.eventQueue.push_back(change);

    // The contacts' data backups hold every device's password, the new one
    // included: made before anything of this device changes, so that a failure
    // undoes the whole change (the event leaves the queue, file, flag and
    // memory untouched).
    auto backing = renewContactsDataBackups();
    const std::exception_ptr backupFailure = (co_await std::move(backing)).failure;
    if (backupFailure) {
        reportException(backupFailure, kRegisterPasswordContext);
        if (rawContent) authMethodsUnqueue(rawContent->eventQueue, change);
        throw PasswordChangeAbortedForBackupError();
    }

    auto writing = adoptMasterPassword(newPassword, newBackupLine, change);
    co_await std::move(writing);

    auto keychain = _updateMasterPasswordInKeychain();
    co_await std::move(keychain);
    auto syncing = syncAfterPasswordChange(scope);
    co_await std::move(syncing);
}

QCoro::Task<> PersoVaultEngine::removePassword() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    requireRawContent();
    const QString password = defaultMasterPassword();
    const QString newBackupLine = PersoVaultSecrets::sealUnderBase64Key(password, _getLastPasswordBackupKey());

    // The contacts' data backups are renewed after the change: until one
    // renewal goes through, every device synchronisation tries it (noted
    // before anything changes, so that nothing can leave the change without it).
    const int64_t index = m_description.index;
    auto asking = ShouldForceBackupUpdates::getForced(index);
    const bool renewedBefore = co_await std::move(asking);
    auto noting = ShouldForceBackupUpdates::clearForced(index);
    co_await std::move(noting);

    RawPersoVaultContent& content = requireRawContent();
    const TessarynEvent change =
        MasterPasswordUpdate{content.metadata.currentDeviceIndex, password, DateTimeValue::now()};
    content.eventQueue.push_back(change);
    auto writing = adoptMasterPassword(password, newBackupLine, change);
    co_await std::move(writing);

    fireAndForget(setupAuthenticationWithoutBiometrics(), QStringLiteral("PersoVaultOrchestrator.removePassword"));
    // The change is made: a renewal that cannot be made now (reported) is
    // left to the next synchronisations.
    auto backing = renewContactsDataBackups();
    const std::exception_ptr backupFailure = (co_await std::move(backing)).failure;
    if (backupFailure) {
        reportException(backupFailure, QStringLiteral("PersoVaultOrchestrator.removePassword"));
    } else if (renewedBefore) {
        auto renewed = ShouldForceBackupUpdates::setForced(index);
        co_await std::move(renewed);
    }
    auto syncing = syncAfterPasswordChange(scope);
    co_await std::move(syncing);
}

QCoro::Task<> PersoVaultEngine::syncAfterRecoveredPassword() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto keychain = _updateMasterPasswordInKeychain();
    co_await std::move(keychain);
    auto syncing = syncAfterPasswordChange(scope);
    co_await std::move(syncing);
}

QCoro::Task<> PersoVaultEngine::syncAfterPasswordChange(const SyncScope& scope) {
    const auto self = shared_from_this();
    // The new password is in force on this device and its change written in
    // the queue: the other devices learn it at the next synchronisation that
    // reaches the server. A failure now (reported by the synchronisation) is
    // not the change's.
    try {
        auto syncing = launchDeviceSynchro(scope);
        co_await std::move(syncing);
    } catch (...) {
    }
}

// The memory takes the new password and backup line as the write is handed
// to the vault's writer, so that every later write is under the new password
// too; the writer lands the file, then the has-password flag. A failed write
// puts the previous secrets back and takes the queued change out again.
QCoro::Task<> PersoVaultEngine::adoptMasterPassword(QString password, QString backupLine, TessarynEvent change) {
    const auto self = shared_from_this();
    std::optional<SecretBuffer> previousPassword;
    if (m_masterPassword) previousPassword = SecretBuffer::copyOf(m_masterPassword->view());
    std::optional<SecretBuffer> previousBackupLine;
    if (m_encryptedMasterPasswordBackup) {
        previousBackupLine = SecretBuffer::copyOf(m_encryptedMasterPasswordBackup->view());
    }

    setMasterPassword(password);
    setEncryptedMasterPasswordBackup(backupLine);
    auto writing = _persist();
    std::exception_ptr failure;
    try {
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    m_masterPassword = std::move(previousPassword);
    m_encryptedMasterPasswordBackup = std::move(previousBackupLine);
    if (rawContent) authMethodsUnqueue(rawContent->eventQueue, change);
    std::rethrow_exception(failure);
}

QCoro::Task<PersoVaultEngine::ContactsBackupRenewal> PersoVaultEngine::renewContactsDataBackups() {
    const auto self = shared_from_this();
    ContactsBackupRenewal renewal;
    try {
        auto backing = recreateContactsDataBackups();
        co_await std::move(backing);
    } catch (...) {
        renewal.failure = std::current_exception();
    }
    co_return renewal;
}

QCoro::Task<> PersoVaultEngine::recreateContactsDataBackups() {
    const auto self = shared_from_this();
    const std::vector<TrustedContactCache> contacts = trustedContacts();
    for (const TrustedContactCache& contact : contacts) {
        if (!contact.hasMyDataBackup) continue;
        auto backing = _createDataBackupWithContact(contact.id, contact.secretKey);
        co_await std::move(backing);
    }
}
