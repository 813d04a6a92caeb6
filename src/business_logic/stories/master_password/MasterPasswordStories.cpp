/*
 * Changes, removes, checks and recovers the master password of a vault. The stories on the current
 * vault read it once, pick the Pro or personal engine from its isPro flag and let that engine do
 * the work. Failures are kept in an exception_ptr and handled after the try block, where the
 * loader is hidden and the error reported. The loader is hidden whenever the user is being asked
 * something. Recovery is the exception: it works on a vault given by index and makes it current
 * only once the new password has been written.
 */
#include "business_logic/stories/master_password/MasterPasswordStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The engine of the current vault of each kind; null when the current vault
// is of the other kind or has no engine.
std::shared_ptr<PersoVaultEngine> masterPasswordPersoEngine(const CurrentVault& current) {
    return current.isPro ? nullptr : std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(current.index));
}
std::shared_ptr<ProVaultEngine> masterPasswordProEngine(const CurrentVault& current) {
    return current.isPro ? std::dynamic_pointer_cast<ProVaultEngine>(proVault(current.index)) : nullptr;
}

// Works on the caller's own variable, which is left empty. An empty text is left alone, so wiping
// twice does no harm.
void masterPasswordWipeText(QString& text) {
    if (text.isEmpty()) return;
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

// Hides the loader, hands the system's own failure (null for any other) to
// the screen, then reports it under the story's name.
void masterPasswordChangeFailed(const std::exception_ptr& failure, const QString& story,
                                const MasterPasswordStories::OnException& onError) {
    hideLoader();
    if (onError) onError(tessarynExceptionOrNull(failure));
    reportException(failure, story);
}

}  // namespace

QCoro::Task<> MasterPasswordStories::storyDefineMasterPassword(OnException onError, Callback onSuccess,
                                                               AskNewPasswordWithRule askNewPassword,
                                                               Callback onSuggestBiometry) {
    const QString story = QStringLiteral("storyDefineMasterPassword");
    addLog(story);
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) co_return;
    std::exception_ptr failure;
    try {
        // The Pro flag doubles as the rule for special characters: true for a Pro vault, false for
        // a personal one.
        auto asking = askNewPassword(current->isPro);
        const std::optional<QString> newPassword = co_await std::move(asking);
        // The loader has not been shown yet, so giving up has nothing to hide.
        if (!newPassword) co_return;
        showLoader();
        if (current->isPro) {
            const auto engine = masterPasswordProEngine(*current);
            if (!engine) throw StateError("no Pro vault engine for the current vault");
            auto changing = engine->updateMasterPassword(*newPassword);
            co_await std::move(changing);
        } else {
            const auto engine = masterPasswordPersoEngine(*current);
            if (!engine) throw StateError("no personal vault engine for the current vault");
            auto registering = engine->registerPassword(*newPassword);
            co_await std::move(registering);
        }
        hideLoader();
        // The callbacks run inside the try, so an exception thrown by one of them is handled like
        // a failed change and reaches onError().
        if (onSuccess) onSuccess();
        const BiometryByVault enabled = biometryEnabledByVault().value();
        // A missing map, a vault index absent from it and a stored false all count as not enabled.
        // With only vault 2 set to true, vault 1 gives false here. The order of the tests matters,
        // as at() throws for an absent key.
        const bool enabledForVault = enabled && enabled->contains(current->index) && enabled->at(current->index);
        if (biometryAvailable() && !enabledForVault && onSuggestBiometry) onSuggestBiometry();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) masterPasswordChangeFailed(failure, story, onError);
}

QCoro::Task<> MasterPasswordStories::storyRemoveMasterPassword(OnException onError, Callback onSuccess) {
    const QString story = QStringLiteral("storyRemoveMasterPassword");
    addLog(story);
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) co_return;
    std::exception_ptr failure;
    try {
        showLoader();
        const auto engine = masterPasswordPersoEngine(*current);
        // A Pro vault gives a null engine here, so it is refused by this throw; the failure path
        // then hides the loader.
        if (!engine) throw StateError("the current vault is no personal vault");
        auto removing = engine->removePassword();
        co_await std::move(removing);
        hideLoader();
        if (onSuccess) onSuccess();
        // Comes after onSuccess() but still inside the try: if it fails, onError() is called too,
        // although the password is already removed.
        auto disabling = disableBiometryForCurrentVault([] {}, [] {});
        co_await std::move(disabling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) masterPasswordChangeFailed(failure, story, onError);
}

QCoro::Task<bool> MasterPasswordStories::storyAuthenticateToUpdateMasterPassword(AskPasswordWithCheck askPassword) {
    const QString story = QStringLiteral("storyAuthenticateToUpdateMasterPassword");
    addLog(story);
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) co_return false;
    std::exception_ptr failure;
    try {
        showLoader();
        // Stays false when biometric unlock is unavailable or no engine is found, which leads on
        // to the password dialog.
        bool confirmed = false;
        // Only where the platform has biometric unlock.
        if (biometryAvailable()) {
            // At most one of the two engines is non-null, since each lookup demands the opposite
            // value of isPro.
            if (const auto pro = masterPasswordProEngine(*current)) {
                auto confirming = pro->checkAuthorizationWithBiometry();
                confirmed = co_await std::move(confirming);
            } else if (const auto perso = masterPasswordPersoEngine(*current)) {
                auto confirming = perso->checkAuthorizationWithBiometry();
                confirmed = co_await std::move(confirming);
            }
        }
        // Hidden before the dialog opens, because the user has to type in it.
        hideLoader();
        if (confirmed) co_return true;
        // The check captures nothing and calls a static method, so the dialog may keep it without
        // depending on this story's locals. Each call reads the current vault afresh.
        auto asking = askPassword([](QString password) { return checkPassword(std::move(password)); });
        const std::optional<QString> accepted = co_await std::move(asking);
        // The dialog hands back a password only after the check accepted it, so its presence is
        // the proof and it is not compared again.
        co_return accepted.has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    hideLoader();
    reportException(failure, story);
    co_return false;
}

QCoro::Task<CheckPasswordResult> MasterPasswordStories::checkPassword(QString password) {
    addLog(QStringLiteral("checkPassword"));
    const std::optional<CurrentVault> current = currentVault().value();
    // Remains false without a current vault or without an engine, so those cases look the same to
    // the caller as a wrong password.
    bool matches = false;
    try {
        if (current) {
            if (const auto pro = masterPasswordProEngine(*current)) {
                matches = pro->checkPassword(password);
            } else if (const auto perso = masterPasswordPersoEngine(*current)) {
                // The unlocked state is tested first, so a locked personal vault answers false
                // without the comparison being tried.
                matches = perso->unlockedState() && perso->checkPassword(password);
            }
        }
    } catch (...) {
        // no password held: nothing matches
        matches = false;
    }
    // Done whether the password matched or not. The parameter is this coroutine's own, so the
    // caller's variable is not emptied.
    masterPasswordWipeText(password);
    if (matches) co_return CheckPasswordSuccess{};
    co_return CheckPasswordFailed{};
}

QCoro::Task<> MasterPasswordStories::storySubmitPersoPasswordForgottenCode(QString code, int64_t vaultIndex,
                                                                         AskNewPassword askNewPassword,
                                                                         Callback onPasswordUpdated,
                                                                         Callback onOpenVault, OnException onError,
                                                                         Callback onUnexpectedError) {
    const QString story = QStringLiteral("storySubmitPersoPasswordForgottenCode");
    addLog(story);
    showLoader();
    std::exception_ptr failure;
    // Declared outside the try so that the wipe after it can reach the recovered data when a step
    // throws.
    RecoveredPersoVaultData recovered;
    try {
        auto fetching = PhysicalTransferStories::checkPhysicalDataTransferCode(
            std::move(code), PhysicalDataTransferType::passwordRecovery);
        QString keys = co_await std::move(fetching);
        auto retrieving = PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(vaultIndex, keys);
        masterPasswordWipeText(keys);
        recovered = co_await std::move(retrieving);
        // Recovery has succeeded at this point and nothing is written yet; the loader makes way
        // for the password question.
        hideLoader();

        auto asking = askNewPassword();
        std::optional<QString> newPassword = co_await std::move(asking);
        if (!newPassword) {
            // This return skips the wipe at the end of the story, so the recovered data has to be
            // wiped here.
            masterPasswordWipeText(recovered.vaultData);
            co_return;
        }
        showLoader();
        // The vault data is moved into the call, while the backup key is passed along from the
        // same recovered set, so both must come from one retrieval.
        auto writing = PasswordRecoveryStories::encryptDataWithNewPassword(
            vaultIndex, std::move(recovered.vaultData), recovered.passwordBackupKey, *newPassword);
        masterPasswordWipeText(*newPassword);
        co_await std::move(writing);
        hideLoader();
        if (onPasswordUpdated) onPasswordUpdated();
        // Set only after the file was written under the new password, and before onOpenVault(), so
        // the screen that opens finds this vault as the current one.
        setCurrentVault(vaultIndex, false);
        if (onOpenVault) onOpenVault();
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers success and failure alike. After a success the text was moved from, which leaves it
    // valid, so wiping it again is allowed.
    masterPasswordWipeText(recovered.vaultData);
    if (!failure) co_return;
    hideLoader();
    reportException(failure, story);
    // Picks one of the two callbacks by the kind of error, after the loader is hidden and the
    // error reported.
    tellStoryFailure(failure, onError, onUnexpectedError);
}

// Only inspects the scanned text: no transfer is fetched and no state changes, so it can be called
// for each scan.
bool MasterPasswordStories::storyValidatePersoPasswordForgottenQrCode(const QString& text) {
    return PhysicalTransferStories::isScannedOwnLinkWithCode(text, kPasswordBackupLinkHost);
}
