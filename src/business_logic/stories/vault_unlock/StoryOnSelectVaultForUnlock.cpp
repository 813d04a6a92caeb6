/*
 * Runs one unlock attempt as a coroutine. The alternative held by the description picks the
 * authentication process, whose boolean result decides whether the vault becomes current.
 * Parameters are taken by value, so they live in the coroutine frame across each suspension.
 */
#include "business_logic/stories/vault_unlock/StoryOnSelectVaultForUnlock.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/UnlockInProgress.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/security_features/ScreenCaptureStories.h"
#include "business_logic/stories/vault_unlock/PersoAuthenticationProcess.h"
#include "business_logic/stories/vault_unlock/ProAuthenticationProcess.h"

#include <memory>
#include <utility>
#include <variant>

QCoro::Task<> storyOnSelectVaultForUnlock(VaultPublicDescription description, AskPassword askPassword,
                                          AskNewMasterPassword askNewMasterPassword,
                                          OnPendingAuthorization onPendingAuthorization, OnUnlockError onError,
                                          OnUnlocked onUnlocked, QString /*biometricTitle*/,
                                          QString /*biometricCancelLabel*/) {
    const QString story = QStringLiteral("storyOnSelectVaultForUnlock");
    addLog(story);
    // A local of the coroutine frame, so it spans every co_await below and ends with the body,
    // whether by success, refusal or a caught exception.
    const UnlockInProgressScope inProgress;
    auto protecting = ScreenCaptureStories::maybeActivateScreenProtection();
    co_await std::move(protecting);

    const int64_t vaultIndex = vaultIndexOf(description);
    const bool isPro = std::holds_alternative<ProVaultPublicDescription>(description);
    try {
        bool unlocked = false;
        if (isPro) {
            // The shared pointer stays in this scope until the awaited task completes, which keeps
            // the process alive while it is suspended. Only this branch consumes onError,
            // onPendingAuthorization and askNewMasterPassword; a personal unlock leaves them
            // untouched.
            const auto process = std::make_shared<ProAuthenticationProcess>(
                vaultIndex, std::move(askPassword), std::move(onError), std::move(onPendingAuthorization),
                std::move(askNewMasterPassword));
            auto unlocking = process->createOrUnlockProVault();
            unlocked = co_await std::move(unlocking);
        } else {
            const auto process = std::make_shared<PersoAuthenticationProcess>(vaultIndex, std::move(askPassword));
            auto unlocking = process->tryAllAuthMethods();
            unlocked = co_await std::move(unlocking);
        }
        // False is an ordinary outcome, not an exception: the current vault stays as it was and
        // onUnlocked is not called.
        if (unlocked) {
            setCurrentVault(vaultIndex, isPro);
            // Loaded for the current vault only: the vault's devices once it is current.
            if (isPro) {
                auto fetching = fetchProDevices();
                co_await std::move(fetching);
            }
            if (onUnlocked) onUnlocked();
        }
    } catch (...) {
        // A loader left up would keep the navigator's back action blocked (see App), so it is
        // taken down before the report.
        hideLoader();
        reportCurrentException(story);
    }
}
