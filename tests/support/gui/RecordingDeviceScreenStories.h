/*
 * Stands in for the device screens' stories in GUI tests, keeping each kind of story call in its
 * own vector, so the order between different kinds is not recorded. A story first stores its
 * arguments, then hands the stored entry to the matching outcome function if the test set one.
 * With none, the task ends with no callback called, and the test can still call one from the
 * entry. The pairing link helpers skip all this and use the real parsing code. A scope class owns
 * the fake and its registration.
 */
#pragma once

// The fake of the device screens' stories: each story records its arguments
// and callbacks in `calls` (the latest one in last<Kind>), then runs its
// scripted outcome when one is set (a coroutine, so it can await the
// confirmation or the password the screen asks for). The link helpers are the
// stories' own (plain parsing); getProSetupUrl answers `proSetupUrl`.

#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "gui/services/DeviceScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class RecordingDeviceScreenStories final : public DeviceScreenStories {
public:
    // checkCode fills this by position, so the field order must match the order there.
    // onInvalidCode and onError share a type: reordering them in one place only would still
    // compile and send an answer to the wrong callback.
    struct CheckCodeCall {
        QString code;
        Callback onInvalidCode;
        Callback onError;
        OnPaired onSuccess;
        OnException onException;
        OnName onNameTaken;
        AskPasswordWithCheck askPassword;
        QString name;
    };
    // Also filled by position, with three Callback and two OnException fields that the compiler
    // cannot tell apart.
    struct QuitCall {
        Callback onQuit;
        OnException onCancelError;
        Callback onCancelled;
        Callback onError;
        Confirm confirm;
        OnException onStatusError;
        PairingCodeState codeState;
    };
    struct RevokePersoCall {
        PersoDeviceState device;
        OnName onError;
        Callback onSuccess;
        Confirm confirm;
    };
    // onSignedOut and onSuccess sit side by side with the same type, so keep their order in step
    // with storyRevokeProDevice.
    struct RevokeProCall {
        ProAuthorizedDevice device;
        OnName onError;
        Callback onSignedOut;
        Callback onSuccess;
        Confirm confirm;
    };
    struct EditProCall {
        ProAuthorizedDevice device;
        QString newName;
        Callback onError;
        Callback onSuccess;
    };

    QCoro::Task<> checkCode(QString code, Callback onInvalidCode, Callback onError, OnPaired onSuccess,
                            OnException onException, OnName onNameTaken, AskPasswordWithCheck askPassword,
                            QString name) override {
        // The parameters are moved from here on, so later code must read the stored entry instead.
        checkCodeCalls.push_back({std::move(code), std::move(onInvalidCode), std::move(onError), std::move(onSuccess),
                                  std::move(onException), std::move(onNameTaken), std::move(askPassword),
                                  std::move(name)});
        // The outcome is awaited inside the story, so the screen's task stays unfinished until the
        // outcome ends. This lets it await askPassword before choosing a callback.
        if (checkCodeOutcome) {
            QCoro::Task<> outcome = checkCodeOutcome(checkCodeCalls.back());
            co_await std::move(outcome);
        }
    }
    QCoro::Task<> onQuitPairingFromInviter(Callback onQuit, OnException onCancelError, Callback onCancelled,
                                           Callback onError, Confirm confirm, OnException onStatusError,
                                           PairingCodeState codeState) override {
        quitCalls.push_back({std::move(onQuit), std::move(onCancelError), std::move(onCancelled), std::move(onError),
                             std::move(confirm), std::move(onStatusError), std::move(codeState)});
        // The story never calls confirm itself: asking, and choosing the callback that follows, is
        // left to the outcome.
        if (quitOutcome) {
            QCoro::Task<> outcome = quitOutcome(quitCalls.back());
            co_await std::move(outcome);
        }
    }
    // Calls to the three link helpers leave no trace in the recorded vectors.
    QString buildPairingLink(const QString& code) override { return PersoPairingStories::buildPairingLink(code); }
    QString getCodeFromScannedUri(const QString& text) override {
        return PersoPairingStories::getCodeFromScannedUri(text);
    }
    bool validateScannedCode(const QString& text) override { return PersoPairingStories::validateScannedCode(text); }

    QCoro::Task<> storyRevokePersoDevice(PersoDeviceState device, OnName onError, Callback onSuccess,
                                         Confirm confirm) override {
        revokePersoCalls.push_back({std::move(device), std::move(onError), std::move(onSuccess), std::move(confirm)});
        if (revokePersoOutcome) {
            QCoro::Task<> outcome = revokePersoOutcome(revokePersoCalls.back());
            co_await std::move(outcome);
        }
    }
    QCoro::Task<> storyRevokeProDevice(ProAuthorizedDevice device, OnName onError, Callback onSignedOut,
                                       Callback onSuccess, Confirm confirm) override {
        revokeProCalls.push_back({std::move(device), std::move(onError), std::move(onSignedOut), std::move(onSuccess),
                                  std::move(confirm)});
        // A refused confirmation has no built-in handling either; the outcome must ask and then
        // decide whether a callback runs.
        if (revokeProOutcome) {
            QCoro::Task<> outcome = revokeProOutcome(revokeProCalls.back());
            co_await std::move(outcome);
        }
    }
    QCoro::Task<> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onError,
                                         Callback onSuccess) override {
        editProCalls.push_back({std::move(device), std::move(newName), std::move(onError), std::move(onSuccess)});
        // A plain function rather than a coroutine: it cannot await anything, so it cannot keep
        // this story running.
        if (editProOutcome) editProOutcome(editProCalls.back());
        co_return;
    }
    QString getProSetupUrl(int64_t vaultIndex) override {
        // The index is recorded but does not change the answer: 0 and 3 both get proSetupUrl.
        proSetupUrlIndexes.push_back(vaultIndex);
        return proSetupUrl;
    }

    std::vector<CheckCodeCall> checkCodeCalls;
    // When this holds a coroutine lambda, its captures live in this member, so it must not be
    // replaced while a call is still suspended.
    std::function<QCoro::Task<>(CheckCodeCall&)> checkCodeOutcome;
    std::vector<QuitCall> quitCalls;
    std::function<QCoro::Task<>(QuitCall&)> quitOutcome;
    std::vector<RevokePersoCall> revokePersoCalls;
    std::function<QCoro::Task<>(RevokePersoCall&)> revokePersoOutcome;
    std::vector<RevokeProCall> revokeProCalls;
    std::function<QCoro::Task<>(RevokeProCall&)> revokeProOutcome;
    std::vector<EditProCall> editProCalls;
    std::function<void(EditProCall&)> editProOutcome;
    std::vector<int64_t> proSetupUrlIndexes;
    QString proSetupUrl = QStringLiteral("https://pro.example.com/setup");
};

// The fake registered for a scope.
class ScopedDeviceScreenStories {
public:
    // Both operators reach the registered instance, so outcomes set through them apply to the
    // calls the screen makes.
    RecordingDeviceScreenStories& operator*() { return *m_fake; }
    RecordingDeviceScreenStories* operator->() { return m_fake.get(); }

private:
    std::shared_ptr<RecordingDeviceScreenStories> m_fake = std::make_shared<RecordingDeviceScreenStories>();
    // Must stay below m_fake, which initializes it; in reverse order on destruction, the
    // registration ends before this class lets go of the fake.
    ScopedStoryInterface<DeviceScreenStories> m_registration{m_fake};
};
