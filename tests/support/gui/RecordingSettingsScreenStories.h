/*
 * Lets a test play the part of the settings stories, with the screen on one side and the test on
 * the other. A call from the screen leaves a line in calls and usually parks its callbacks in
 * members; the test then invokes those members to drive the screen on. Some stories go further and
 * await a question put to the screen, recording the reply as a second line. The biometry stories
 * and a confirmed delete report success by themselves. The flags are read during the call, so a
 * test sets them beforehand.
 */
#pragma once

// The recording fake of the settings screens' stories: each call is appended
// to calls (its name, with its argument when it has one) and its callbacks are
// kept, so that a test answers them when and as it chooses. Scripted answers:
// the proxy test waits for answerProxyTest() (or answers proxyTestAnswer at
// once when proxyTestWaits is false); the authentication asks the password
// dialog when askPassword is set, else answers `authenticated`; a confirmation
// or a contact choice is asked only when the test says so (runConfirmation,
// chooseContact). biometryAvailable() answers `biometry`.

#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <optional>

class RecordingSettingsScreenStories final : public SettingsScreenStories {
public:
    QCoro::Task<> storySendContactSupport(QString email, QString message, QString subject, Callback onError,
                                          Callback onSuccess, std::optional<int64_t> vaultIndex) override {
        // Fields are joined with "|" and a missing vault index is written "none": email "a",
        // message "b", subject "c" and no index give "storySendContactSupport:a|b|c|none".
        calls.append(QStringLiteral("storySendContactSupport:") + email + QLatin1Char('|') + message +
                     QLatin1Char('|') + subject + QLatin1Char('|') +
                     (vaultIndex ? QString::number(*vaultIndex) : QStringLiteral("none")));
        // A later call overwrites the kept callbacks, so a test can answer only the latest one.
        // Until the first call they are empty.
        sendError = std::move(onError);
        sendSuccess = std::move(onSuccess);
        co_return;
    }
    QCoro::Task<std::optional<QString>> storyTestManualProxyConfig(QString proxyText) override {
        calls.append(QStringLiteral("storyTestManualProxyConfig:") + proxyText);
        if (proxyTestWaits) {
            // Proxy tests that start while one is already waiting share its gate, so a single
            // answerProxyTest() releases them all.
            if (!proxyGate) {
                proxyGate = std::make_shared<QPromise<void>>();
                proxyGate->start();
            }
            // The future is held in the coroutine's own frame, so the check after the await does
            // not go through the proxyGate member, which may have been reset or destroyed by then.
            QFuture<void> gate = proxyGate->future();
            co_await gate;
            // The fake went first (its gate cancelled): nothing of it is left to read.
            if (gate.isCanceled()) co_return std::nullopt;
        }
        // Read after the wait, not when the story was called: a test may set proxyTestAnswer while
        // the screen is still waiting.
        co_return proxyTestAnswer;
    }
    // Answers the waiting proxy tests with proxyTestAnswer (delivered by the event loop).
    void answerProxyTest() {
        // With no test waiting this does nothing, and the call is not remembered for a proxy test
        // that starts later.
        if (!proxyGate) return;
        // The finish must come before the reset. A QPromise destroyed unfinished cancels its
        // future, and the waiting story would then return nullopt instead of proxyTestAnswer.
        proxyGate->finish();
        // Dropping the used gate makes the next proxy test create a fresh one and wait again.
        proxyGate.reset();
    }

    QCoro::Task<> storySaveManualProxyConfig(QString proxyText) override {
        calls.append(QStringLiteral("storySaveManualProxyConfig:") + proxyText);
        co_return;
    }
    QCoro::Task<> storyOpenReleaseNotes() override {
        calls.append(QStringLiteral("storyOpenReleaseNotes"));
        co_return;
    }
    QCoro::Task<> storySetAutolockDelay(std::optional<int64_t> seconds) override {
        calls.append(QStringLiteral("storySetAutolockDelay:") +
                     (seconds ? QString::number(*seconds) : QStringLiteral("none")));
        co_return;
    }
    QCoro::Task<> storySetShouldAutolockWithSession(bool value) override {
        calls.append(QStringLiteral("storySetShouldAutolockWithSession:") +
                     (value ? QStringLiteral("true") : QStringLiteral("false")));
        co_return;
    }
    QCoro::Task<> storyRenamePersoVault(QString newName, Callback onError, Callback onSuccess, Callback onNameTaken,
                                        int64_t vaultIndex) override {
        calls.append(QStringLiteral("storyRenamePersoVault:") + newName + QLatin1Char(':') + QString::number(vaultIndex));
        renameError = std::move(onError);
        renameSuccess = std::move(onSuccess);
        renameTaken = std::move(onNameTaken);
        co_return;
    }
    QCoro::Task<> storyDeleteUnlockedVault(Callback onError, Callback onSuccess, Confirm confirm) override {
        calls.append(QStringLiteral("storyDeleteUnlockedVault"));
        // Only the error callback is kept. Success is called below by the story itself, once the
        // user has confirmed.
        deleteError = std::move(onError);
        // The confirmation is asked whatever runConfirmation says; that flag governs only the
        // deactivation story.
        const bool confirmed = co_await confirm();
        calls.append(QStringLiteral("deleteConfirmed:") + (confirmed ? QStringLiteral("true") : QStringLiteral("false")));
        // A refusal calls neither callback; its only trace is "deleteConfirmed:false" in calls.
        if (confirmed) onSuccess();
    }
    QCoro::Task<> onExportDataPressed() override {
        calls.append(QStringLiteral("onExportDataPressed"));
        co_return;
    }
    QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(AskPasswordWithCheck askPassword) override {
        calls.append(QStringLiteral("storyAuthenticateToUpdateMasterPassword"));
        // The parameter hides the member of the same name, hence this->. The dialog is opened only
        // if the screen passed a callback and the test set the flag.
        if (!askPassword || !this->askPassword) co_return authenticated;
        // The check given to the dialog accepts whatever is typed, so the result depends only on
        // whether the dialog returns a password. With authenticated false and a dialog that
        // returns "x", the story still answers true.
        const std::optional<QString> password = co_await askPassword(
            [](QString) -> QCoro::Task<CheckPasswordResult> { co_return CheckPasswordSuccess{}; });
        co_return password.has_value();
    }
    QCoro::Task<> storyRemoveMasterPassword(std::function<void(std::exception_ptr)> onError,
                                            Callback onSuccess) override {
        calls.append(QStringLiteral("storyRemoveMasterPassword"));
        removeError = std::move(onError);
        removeSuccess = std::move(onSuccess);
        co_return;
    }
    QCoro::Task<> onDefinePasswordPressed(Callback onDone) override {
        calls.append(QStringLiteral("onDefinePasswordPressed"));
        defineDone = std::move(onDone);
        co_return;
    }
    bool biometryAvailable() override { return biometry; }
    QCoro::Task<> enableBiometryForCurrentVault(Callback, Callback onSuccess) override {
        calls.append(QStringLiteral("enableBiometryForCurrentVault"));
        // Success is reported before the task is returned to the caller. The biometry flag is left
        // as it was, so a test that expects biometryAvailable() to change must set it.
        onSuccess();
        co_return;
    }
    QCoro::Task<> disableBiometryForCurrentVault(Callback, Callback onSuccess) override {
        calls.append(QStringLiteral("disableBiometryForCurrentVault"));
        onSuccess();
        co_return;
    }
    QCoro::Task<> storyActivatForgottenPasswordProcedure(OnErrorOrNone onError, Callback onSuccess,
                                                         ChooseContact chooseContact) override {
        calls.append(QStringLiteral("storyActivatForgottenPasswordProcedure"));
        // The callbacks are stored before the contact question, so a test can already call them
        // while the choice is pending.
        activateError = std::move(onError);
        activateSuccess = std::move(onSuccess);
        if (this->chooseContact) {
            // The choice is only recorded, as "chosen:" and the id, or "chosen:none" when there is
            // none. Reporting success or failure stays with the test.
            const std::optional<QString> id = co_await chooseContact();
            calls.append(QStringLiteral("chosen:") + id.value_or(QStringLiteral("none")));
        }
    }
    QCoro::Task<> storyDeactivatForgottenPasswordProcedure(QString contactId, OnErrorOrNone onError,
                                                           Callback onSuccess, Confirm confirm) override {
        calls.append(QStringLiteral("storyDeactivatForgottenPasswordProcedure:") + contactId);
        deactivateError = std::move(onError);
        deactivateSuccess = std::move(onSuccess);
        if (runConfirmation) {
            // Confirming does not call onSuccess, unlike in the delete story; the test calls
            // deactivateSuccess itself.
            const bool confirmed = co_await confirm();
            calls.append(QStringLiteral("deactivateConfirmed:") +
                         (confirmed ? QStringLiteral("true") : QStringLiteral("false")));
        }
    }
    std::unique_ptr<SettingsFlagHook> useIsShamirTrustedPerson() override {
        auto hook = std::make_unique<SettingsFlagHook>(trustedPerson);
        // The caller owns the hook and this is a plain pointer to it, valid only while the caller
        // keeps the hook alive. A second call replaces it.
        lastTrustedPersonHook = hook.get();
        return hook;
    }

    QStringList calls;
    std::optional<QString> proxyTestAnswer;
    bool proxyTestWaits = true;
    // Set only while at least one proxy test is waiting; null otherwise.
    std::shared_ptr<QPromise<void>> proxyGate;
    bool askPassword = false;
    bool authenticated = true;
    bool biometry = false;
    bool chooseContact = false;
    bool runConfirmation = false;
    bool trustedPerson = false;
    SettingsFlagHook* lastTrustedPersonHook = nullptr;
    Callback sendError;
    Callback sendSuccess;
    Callback renameError;
    Callback renameSuccess;
    Callback renameTaken;
    Callback deleteError;
    std::function<void(std::exception_ptr)> removeError;
    Callback removeSuccess;
    Callback defineDone;
    OnErrorOrNone activateError;
    Callback activateSuccess;
    OnErrorOrNone deactivateError;
    Callback deactivateSuccess;
};
