/*
 * Replaces the stories behind the vault entrance with ones that log the call and mostly finish at
 * once. Callbacks of the master password reset are stored in members, from where the test fires
 * them to play the server's answers, while sync, logout and biometry may call back during the call
 * itself, depending on the flags. The flags must therefore be set before the entrance runs. The
 * autolock hook is the exception: it builds the real timer object.
 */
#pragma once

// The recording fake of the vault entrance's stories: each call is appended
// to calls (its name, with its argument when it has one) and its callbacks are
// kept, so that a test answers them when and as it chooses. The auto-lock hook
// registers its callback as the vault screen's way back (VaultScreenReturn), as
// the production one does. biometryAvailable() answers `biometry`.

#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"
#include "gui/services/VaultEntranceStories.h"

#include <QStringList>

#include <exception>
#include <optional>

class RecordingVaultEntranceStories final : public VaultEntranceStories {
public:
    QCoro::Task<> storyForceSync(OnForceSyncError onError) override {
        calls.append(QStringLiteral("storyForceSync"));
        // Stored before the failure is played, because the parameter is empty after the move: the
        // next line has to call the member. The test can also call it later to play a failure that
        // comes after the sync returned.
        forceSyncError = std::move(onError);
        if (forceSyncFails) forceSyncError(forceSyncException);
        co_return;
    }
    QCoro::Task<> storyLogout(std::function<void()> onLoggedOut) override {
        calls.append(QStringLiteral("storyLogout"));
        // The story calls it first, before the lock.
        if (onLoggedOut) onLoggedOut();
        co_return;
    }
    QCoro::Task<> storyInitShouldAutolockWithSession() override {
        calls.append(QStringLiteral("storyInitShouldAutolockWithSession"));
        co_return;
    }
    QCoro::Task<> storyInitAutolockDelay() override {
        calls.append(QStringLiteral("storyInitAutolockDelay"));
        co_return;
    }
    QCoro::Task<> initFoldedFoldersForCurrentVault() override {
        calls.append(QStringLiteral("FoldedFolders.initForCurrentVault"));
        co_return;
    }
    // Answers false for any vault, even when `biometry` is true: that flag says whether the device
    // offers it, not whether a vault uses it.
    QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault) override {
        calls.append(QStringLiteral("isBiometryEnabledForVault:") + QString::number(vault.index));
        co_return false;
    }
    QCoro::Task<> initWWebsiteList() override {
        calls.append(QStringLiteral("initWWebsiteList"));
        co_return;
    }
    std::unique_ptr<QObject> useAutolockWithTimer(std::function<void()> onLock) override {
        calls.append(QStringLiteral("useAutolockWithTimer"));
        // The caller owns the returned object, and how long it keeps it decides how long the hook
        // lives.
        return std::make_unique<UseAutolockWithTimer>(std::move(onLock));
    }
    void showBrowserExtensionSetupsDialog() override { calls.append(QStringLiteral("showBrowserExtensionSetupsDialog")); }
    void suggestAppRatingIfNeeded() override { calls.append(QStringLiteral("suggestAppRatingIfNeeded")); }
    // The callback has no name and is dropped, so a test can see that the button was pressed but
    // not what would follow.
    QCoro::Task<> onDefinePasswordPressed(std::function<void()>) override {
        calls.append(QStringLiteral("onDefinePasswordPressed"));
        co_return;
    }
    QCoro::Task<> storyRequestMasterPasswordReset(MasterPasswordResetStories::OnError onError,
                                                  MasterPasswordResetStories::Callback onMailSent,
                                                  MasterPasswordResetStories::Callback onPendingAdminCheck,
                                                  int64_t vaultIndex) override {
        calls.append(QStringLiteral("storyRequestMasterPasswordReset:") + QString::number(vaultIndex));
        // Each request overwrites the three callbacks of the one before; a test with two requests
        // must use the first set before making the second.
        requestError = std::move(onError);
        mailSent = std::move(onMailSent);
        pendingAdminCheck = std::move(onPendingAdminCheck);
        co_return;
    }
    QCoro::Task<> storyVerifyMasterPasswordResetCode(MasterPasswordResetStories::OnError onError,
                                                     MasterPasswordResetStories::Callback onSuccess,
                                                     MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                     MasterPasswordResetStories::Callback onOpenVault, QString code,
                                                     int64_t vaultIndex) override {
        // Code "1234" for vault 2 gives "storyVerifyMasterPasswordResetCode:1234:2".
        calls.append(QStringLiteral("storyVerifyMasterPasswordResetCode:") + code + QLatin1Char(':') +
                     QString::number(vaultIndex));
        // Stored ahead of the password question, so a test can already fire them while the screen
        // is still waiting for the user's input.
        verifyError = std::move(onError);
        verifySuccess = std::move(onSuccess);
        openVault = std::move(onOpenVault);
        // Suspends until the screen supplies the password. If the question throws, the exception
        // leaves through the task and passwordAsked stays as it was.
        if (askNewPassword) newPassword = co_await askNewPassword();
        // Set once the question step is behind, which includes the case where askNewPassword was
        // empty and newPassword kept its former value.
        passwordAsked = true;
    }
    // Adds nothing to `calls`, so a test comparing the whole list need not expect an entry for it.
    bool biometryAvailable() override { return biometry; }
    QCoro::Task<> enableBiometryForCurrentVault(std::function<void()> onError,
                                                std::function<void()> onSuccess) override {
        calls.append(QStringLiteral("enableBiometryForCurrentVault"));
        // Exactly one callback runs, before the task is returned. Neither is checked for being
        // empty, so the caller has to pass both.
        if (biometry) onSuccess();
        else onError();
        co_return;
    }

    QStringList calls;
    bool biometry = false;
    bool forceSyncFails = false;
    // Stays null unless the test sets it, in which case the error callback receives a null
    // pointer, not an exception it could rethrow.
    std::exception_ptr forceSyncException;
    OnForceSyncError forceSyncError;
    MasterPasswordResetStories::OnError requestError;
    MasterPasswordResetStories::Callback mailSent;
    MasterPasswordResetStories::Callback pendingAdminCheck;
    MasterPasswordResetStories::OnError verifyError;
    MasterPasswordResetStories::Callback verifySuccess;
    MasterPasswordResetStories::Callback openVault;
    std::optional<QString> newPassword;
    bool passwordAsked = false;
};
