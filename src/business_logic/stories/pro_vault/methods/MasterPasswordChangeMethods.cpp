// Changing the master password of a Pro vault, and setting a new one after the
// user forgot it (the old one recovered from this device's password backup).

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include <QScopeGuard>

#include <utility>

QCoro::Task<ProVaultEngine::PasswordUploadOutcome> ProVaultEngine::uploadUnderNewPassword(
    QString newPassword, std::vector<std::exception_ptr>& warnings) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();

    // Queued edits go up first through the synchronisation, which renames
    // creations that meet newer data; the content uploaded below then holds
    // them all, and a reload on "outdated" loses none.
    if (!eventQueue.empty()) {
        auto flushing = _launchProVaultSynchro(scope);
        co_await std::move(flushing);
    }
    if (!eventQueue.empty()) throw ForbiddenOperationWhenOffline();

    if (!lastUpdatedAt) throw LateInitializationError::notInitialized("lastUpdatedAt");
    const QString stamp = *lastUpdatedAt;
    const VaultStats stats = _stats();
    auto encrypting = TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(rawProVaultContent().toCompactText()), newPassword, true);
    const QString encrypted = co_await std::move(encrypting);

    const std::shared_ptr<TessarynProApi> api = m_proApi;
    // A Shamir run that overlaps the change leaves the note of owed shares to
    // the change's own split.
    ++m_passwordChangesUnderWay;
    const auto ended = qScopeGuard([this] {
        --m_passwordChangesUnderWay;
        ++m_passwordChangesEnded;
    });
    // Noted before the upload: once the server holds the data under the new
    // password, the copies of the old one that the user's devices hold open
    // nothing, and the Shamir shares of the old one recover a password that no
    // longer opens the vault; a cut before they are replaced must not leave
    // them so.
    const bool owedBefore = m_passwordBackupsOwed;
    const bool sharesOwedBefore = m_shamirSharesOwed;
    auto noting = writePasswordBackupsOwed(true);
    co_await std::move(noting);
    auto notingShares = writeShamirSharesOwed(true);
    co_await std::move(notingShares);
    bool outdated = false;
    QString newStamp;
    try {
        auto uploading = api->updateVaultData(stamp, encrypted, stats);
        newStamp = co_await std::move(uploading);
    } catch (const OutdatedDataException&) {
        outdated = true;
    }
    if (outdated) {
        // Refused: the server's data stays under the password held.
        if (!owedBefore) {
            auto unnoting = writePasswordBackupsOwed(false);
            co_await std::move(unnoting);
        }
        if (!sharesOwedBefore) {
            auto unnotingShares = writeShamirSharesOwed(false);
            co_await std::move(unnotingShares);
        }
        co_return PasswordUploadOutcome::outdated;
    }

    // The server holds the data under the new password from here on: the
    // client follows at once, whatever comes next.
    lastUpdatedAt = newStamp;
    // The whole content went up, this device's key with it.
    m_unsentDeviceBackupKey.reset();
    api->setMasterPassword(newPassword);
    // The old password's key (and its copy) is of no use any more.
    if (m_dataKey) m_dataKey->forget();
    try {
        auto caching = ProVaultOfflineCache::updateProVaultOfflineCache(allowedOffline(), newStamp, encrypted,
                                                                        m_description.index());
        co_await std::move(caching);
    } catch (...) {
        warnings.push_back(std::current_exception());
    }
    co_return PasswordUploadOutcome::uploaded;
}

QCoro::Task<> ProVaultEngine::updateMasterPassword(QString newPassword) {
    const auto self = shared_from_this();
    const QString context = QStringLiteral("ProVaultOrchestrator.updateMasterPassword");
    for (int retries = 0;; ++retries) {
        std::vector<std::exception_ptr> warnings;
        auto uploading = uploadUnderNewPassword(newPassword, warnings);
        const PasswordUploadOutcome outcome = co_await std::move(uploading);
        for (const std::exception_ptr& warning : warnings) reportException(warning, context);
        if (outcome == PasswordUploadOutcome::uploaded) break;
        if (retries == kMaxOutdatedRetries) throw OutdatedDataException();
        // The server's newer content, opened with the password still held
        // (the opening reports what it could not do itself).
        auto reloading = initVaultData(false);
        co_await std::move(reloading);
    }

    auto keychain = _updateMasterPasswordInKeychain();
    co_await std::move(keychain);
    // The password is changed from here on. Backups that cannot be stored now
    // stay owed (noted before the upload): the next unlock or synchronisation
    // sends them, so their failure is reported, not raised.
    try {
        auto backingUp = sendOwedPasswordBackups();
        co_await std::move(backingUp);
    } catch (...) {
        reportCurrentException(context);
    }
    // The shares are made again from the new password even when the backups
    // fail: shares of the old password would recover a password that no
    // longer opens the vault. Shares that cannot be stored now stay owed.
    auto sharing = setupShamirBackupSilently(true, true);
    co_await std::move(sharing);
}

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::updateMasterPasswordFromLockedVault(QString newPassword) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto authenticating = api->fullReauth();
    co_await std::move(authenticating);
    auto opening = initVaultData(true);
    std::vector<std::exception_ptr> errors = co_await std::move(opening);

    auto uploading = uploadUnderNewPassword(newPassword, errors);
    const PasswordUploadOutcome outcome = co_await std::move(uploading);
    if (outcome == PasswordUploadOutcome::outdated) throw OutdatedDataException();

    auto keychain = _updateMasterPasswordInKeychain();
    co_await std::move(keychain);
    auto sharing = setupShamirBackupSilently(true, true);
    co_await std::move(sharing);

    bool backupFailedOutsideFamily = false;
    try {
        auto backingUp = sendOwedPasswordBackups();
        co_await std::move(backingUp);
    } catch (const TessarynException&) {
        errors.push_back(std::current_exception());
    } catch (...) {
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.updateMasterPasswordFromLockedVault"));
        backupFailedOutsideFamily = true;
    }
    if (backupFailedOutsideFamily) errors.push_back(std::make_exception_ptr(PasswordBackupFailedException()));
    co_return errors;
}

QCoro::Task<> ProVaultEngine::retrieveMasterPasswordFromBackup(MasterPasswordResetType resetType) {
    const auto self = shared_from_this();
    // Checked before the request, so that a reset code is not spent for a
    // backup this device could not open.
    auto reading = ProDevicePasswordBackupKeyPairPersistor::get(m_description.index());
    const std::optional<Base64KeyPair> keyPair = co_await std::move(reading);
    if (!keyPair) throw MissingProDeviceKeyPairException();

    std::optional<QString> resetToken;
    std::optional<QString> openidSession;
    if (const auto* token = std::get_if<MasterPasswordResetWithToken>(&resetType)) resetToken = token->resetToken;
    if (const auto* sso = std::get_if<MasterPasswordResetWithSSO>(&resetType)) openidSession = sso->openidSession;
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto fetching = api->getPasswordBackup(std::nullopt, std::move(openidSession), std::move(resetToken));
    const QString sealed = co_await std::move(fetching);

    QString password = TessarynCryptographyV2::decryptWithPrivateKey(sealed, *keyPair);
    api->setMasterPassword(password);
    password.fill(QChar(0));
}

QCoro::Task<> ProVaultEngine::abandonMasterPasswordReset() {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    try {
        if (hasRawProVaultContent()) {
            // Opened by the reset: the lock drops the content, the sessions and the password.
            auto locking = lock();
            co_await std::move(locking);
        } else if (api->deviceSession() || api->searchSession()) {
            auto disconnecting = api->disconnect();
            co_await std::move(disconnecting);
        }
    } catch (...) {
        reportCurrentException(QStringLiteral("_resetMasterPassword"));
    }
    // Whatever the steps above did.
    api->clearMasterPassword();
}

QCoro::Task<PasswordResetRequestStatus> ProVaultEngine::requestPasswordReset() {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto requesting = api->requestPasswordReset();
    co_return co_await std::move(requesting);
}
