/*
 * Creates a new personal vault, or restores one from a data recovery transfer, then lists it and
 * makes it current. A restore fetches the payload, splits it into encrypted copies held in a
 * shared RecoveryAttempt, and lets recoveryCheckPassword try passwords on them, the built-in one
 * before those typed in a dialog. The keys of the opened copy and the password that opened it then
 * go to restorePersoVault. Helpers overwrite decrypted texts once they have been read, and
 * failures are held back until that is done.
 */
#include "business_logic/stories/perso_vault_creation/PersoVaultCreationStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"
#include "business_logic/stories/security_features/ScreenCaptureStories.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kRecoveryStoryName = QStringLiteral("storySubmitPersoVaultRecoveryCode");

// Overwrites a clear text's own copy of its characters.
void recoveryWipeText(QString& text) {
    // The non-const begin() detaches a QString that shares its data, so other holders of the same
    // text keep their characters. Call this on the last holder, or the clear text stays in memory.
    if (text.isEmpty()) return;
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

// The backup being restored: its copies, and the copy opened last with the
// password that opened it.
struct RecoveryAttempt {
    // Filled once by recoveryReadPayload, then read by each password check and by the final
    // restore.
    DataBackupToRestore backup;
    std::vector<QString> encryptedCopies;
    // Set together with openingPassword, which has no meaning while this is empty.
    std::optional<DataBackupToEncrypt> opened;
    QString openingPassword;
};

// The payload of a data recovery transfer with its list of encrypted copies
// (a JSON list of texts); InvalidPhysicalTransferPayloadException otherwise.
void recoveryReadPayload(const QString& payload, RecoveryAttempt& attempt) {
    try {
        attempt.backup = DataBackupToRestore::fromJson(parseJson(payload.toStdString()));
        // The list is JSON inside JSON: the field is itself a text such as ["c1","c2"], which
        // needs a second parse and gives two copies. An empty list is accepted, but then no
        // password can open anything and each check fails.
        const Json list = parseJson(attempt.backup.encryptedDataBackup.toStdString());
        if (!list.is_array()) throw JsonTypeError("encryptedDataBackup", "array", jsonTypeName(list));
        for (const Json& copy : list) attempt.encryptedCopies.push_back(jsonread::asString(copy, "encryptedDataBackup[]"));
    } catch (const JsonError&) {
        throw InvalidPhysicalTransferPayloadException();
    }
}

// {syncKey, authCode} read from one opened copy (wiped afterwards).
DataBackupToEncrypt recoveryReadCopy(QString clear) {
    // The conversion makes a second clear copy in UTF-8, so both the QString and these bytes have
    // to be overwritten.
    std::string bytes = clear.toStdString();
    recoveryWipeText(clear);
    std::optional<DataBackupToEncrypt> copy;
    std::exception_ptr failure;
    try {
        copy = DataBackupToEncrypt::fromJson(parseJson(bytes));
    } catch (const JsonError&) {
        failure = std::make_exception_ptr(InvalidPhysicalTransferPayloadException());
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held until after this line, because throwing from the handlers would skip
    // the wipe. sodium_memzero is used since a compiler may drop a plain fill of memory that is
    // not read again.
    sodium_memzero(bytes.data(), bytes.size());
    if (failure) std::rethrow_exception(failure);
    return *copy;
}

// The check of one candidate password: every copy is tried with it (all at
// once, each in a worker); each copy it opens replaces the one kept before.
QCoro::Task<CheckPasswordResult> recoveryCheckPassword(std::shared_ptr<RecoveryAttempt> attempt, QString candidate) {
    // Only a null text is refused; an empty one is tried as a password.
    if (candidate.isNull()) co_return CheckPasswordFailed{};
    showLoader();
    std::exception_ptr failure;
    try {
        std::vector<QCoro::Task<std::optional<QString>>> openings;
        openings.reserve(attempt->encryptedCopies.size());
        for (const QString& copy : attempt->encryptedCopies) {
            // Tasks are collected without waiting, so the copies are worked on side by side; the
            // loop below only gathers the results.
            openings.push_back(PersoVaultSecrets::openPasswordText(copy, candidate));
        }
        // Every opening ends before any result is read.
        std::vector<std::optional<QString>> clears;
        clears.reserve(openings.size());
        std::exception_ptr openingFailure;
        for (QCoro::Task<std::optional<QString>>& opening : openings) {
            try {
                clears.push_back(co_await std::move(opening));
            } catch (...) {
                // Only the first failure is kept. The empty entry stands for the failed copy and
                // the loop goes on, so that clear texts from the remaining openings are still
                // collected and can be wiped.
                if (!openingFailure) openingFailure = std::current_exception();
                clears.emplace_back();
            }
        }
        for (std::optional<QString>& clear : clears) {
            // An empty result is a copy this password does not open, which is no failure: one
            // opened copy is enough.
            if (!clear) continue;
            // After a failure the remaining clear texts are only wiped. If the second of three
            // openings throws, the first and third are wiped unread and opened is left as it was.
            if (openingFailure) {
                recoveryWipeText(*clear);
                continue;
            }
            try {
                // A later copy overwrites an earlier one: when copies one and three open, the keys
                // of copy three are kept.
                attempt->opened = recoveryReadCopy(std::move(*clear));
                attempt->openingPassword = candidate;
            } catch (...) {
                openingFailure = std::current_exception();
            }
        }
        if (openingFailure) std::rethrow_exception(openingFailure);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        hideLoader();
        reportException(failure, kRecoveryStoryName);
        co_return CheckPasswordError::fromError(failure);
    }
    // The loader is left up on success and hidden on the other results, so that the dialog can be
    // used again.
    if (attempt->opened) co_return CheckPasswordSuccess{};
    hideLoader();
    co_return CheckPasswordFailed{};
}

}  // namespace

QCoro::Task<> PersoVaultCreationStories::storyCreatePersoVault(QString name, OnName onNameAlreadyUsed,
                                                               OnName onCreated, Callback onOpenVault,
                                                               OnException onError, Callback onUnexpectedError) {
    const QString story = QStringLiteral("storyCreatePersoVault");
    addLog(story);
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    // Tested before the loader is shown, so this early exit has nothing to hide.
    if (vaultList.isVaultNameTaken(name)) {
        if (onNameAlreadyUsed) onNameAlreadyUsed(name);
        co_return;
    }
    std::exception_ptr failure;
    try {
        showLoader();
        auto indexing = vaultList.getNextVaultIndex();
        // Awaited before the creation starts, because the description and the list entry must use
        // the same index.
        const int64_t index = co_await std::move(indexing);
        auto creating = PersoVaultCreateMethod::makeAndList(
            index, PersoVaultCreateMethod::createViriginVault(PersoVaultPublicDescription{index, name}));
        co_await std::move(creating);
        hideLoader();
        if (onCreated) onCreated(name);
        // Follows onCreated, so that callback must not expect the new vault to be current yet.
        setCurrentVault(index, false);
        auto protecting = ScreenCaptureStories::maybeActivateScreenProtection();
        // Awaited before onOpenVault, so the screen protection step is finished when the vault
        // opens. If it throws, the story reports a failure and does not open the vault, although
        // it is already listed.
        co_await std::move(protecting);
        if (onOpenVault) onOpenVault();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, story);
    tellStoryFailure(failure, onError, onUnexpectedError);
}

QCoro::Task<> PersoVaultCreationStories::storySubmitPersoVaultRecoveryCode(
    QString code, QString name, AskPasswordWithCheck askPassword, OnName onNameAlreadyUsed, Callback onLeave,
    OnName onRestored, OnException onError, Callback onUnexpectedError) {
    addLog(kRecoveryStoryName);
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    if (vaultList.isVaultNameTaken(name)) {
        if (onNameAlreadyUsed) onNameAlreadyUsed(name);
        co_return;
    }
    const auto attempt = std::make_shared<RecoveryAttempt>();
    std::exception_ptr failure;
    try {
        showLoader();
        auto fetching = PhysicalTransferStories::checkPhysicalDataTransferCode(std::move(code),
                                                                               PhysicalDataTransferType::dataRecovery);
        QString payload = co_await std::move(fetching);
        hideLoader();
        recoveryReadPayload(payload, *attempt);
        // The attempt now holds what is needed from the payload, so this text can be overwritten.
        recoveryWipeText(payload);

        // The built-in master password first, then the user's.
        auto checking = recoveryCheckPassword(attempt, PersoVaultEngine::defaultMasterPassword());
        const CheckPasswordResult builtIn = co_await std::move(checking);
        // An error counts here like a wrong password: recoveryCheckPassword has already reported
        // it, and the user can still try a password.
        if (!std::holds_alternative<CheckPasswordSuccess>(builtIn)) {
            // The lambda and each check it starts hold their own reference to the attempt, so it
            // stays valid for as long as the dialog may call.
            OnCheckPassword check = [attempt](QString typed) {
                return recoveryCheckPassword(attempt, std::move(typed));
            };
            auto asking = askPassword(std::move(check));
            const std::optional<QString> accepted = co_await std::move(asking);
            // A closed dialog drops whatever a check has kept, so the test below ends the story
            // without a restore.
            if (!accepted) attempt->opened.reset();
        }
        if (!attempt->opened) {
            hideLoader();
            if (onLeave) onLeave();
            co_return;
        }

        showLoader();
        auto indexing = vaultList.getNextVaultIndex();
        const int64_t index = co_await std::move(indexing);
        auto restoring = PersoVaultCreateMethod::makeAndList(
            index, PersoVaultCreateMethod::restorePersoVault(PersoVaultPublicDescription{index, name},
                                                             attempt->opened->syncKey, attempt->opened->authCode,
                                                             attempt->backup, attempt->openingPassword));
        const int64_t listed = co_await std::move(restoring);
        hideLoader();
        // Called only once the vault is restored and listed, so a failure before this point leaves
        // the recovery screen open. onRestored comes last, when the vault is already current.
        if (onLeave) onLeave();
        setCurrentVault(listed, false);
        if (onRestored) onRestored(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportException(failure, kRecoveryStoryName);
        tellStoryFailure(failure, onError, onUnexpectedError);
    }
    // Reached after success and failure alike; it covers failures thrown while the loader was up.
    hideLoader();
}

bool PersoVaultCreationStories::storyValidatePersoVaultRecoveryQrCode(const QString& text) {
    // Checks the link form and host only; whether the code is valid shows when it is submitted.
    return PhysicalTransferStories::isScannedOwnLinkWithCode(text, kDataBackupLinkHost);
}
