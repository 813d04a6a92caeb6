/*
 * Hands each request of the device screens to a static story function and gives back what that
 * function returns. The members are plain functions, not coroutines: a story's task goes straight
 * to the caller, with no second coroutine frame in between. The part that needs care is the
 * reordering of arguments, as several of them share a type and the compiler accepts them swapped.
 */
#include "gui/services/DeviceScreenStories.h"

#include "business_logic/stories/devices/DeviceStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"

namespace {

// Has no fields, and the tasks it returns do not refer back to it, so a task may outlive the
// forwarder that started it.
class DeviceScreenStoriesForwarder final : public DeviceScreenStories {
public:
    // The name comes last here but second in the story. It shares QString with the code, as
    // onInvalidCode shares Callback with onError, so a swap within either pair would compile and
    // show only when pairing runs.
    QCoro::Task<> checkCode(QString code, Callback onInvalidCode, Callback onError, OnPaired onSuccess,
                            OnException onException, OnName onNameTaken, AskPasswordWithCheck askPassword,
                            QString name) override {
        return PersoPairingStories::checkCode(std::move(code), std::move(name), std::move(askPassword),
                                              std::move(onInvalidCode), std::move(onNameTaken), std::move(onSuccess),
                                              std::move(onException), std::move(onError));
    }
    // The story takes onStatusError before onCancelError, the reverse of this signature, and both
    // are OnException. Match them by name: swapped, each failure would be reported as the other.
    QCoro::Task<> onQuitPairingFromInviter(Callback onQuit, OnException onCancelError, Callback onCancelled,
                                           Callback onError, Confirm confirm, OnException onStatusError,
                                           PairingCodeState codeState) override {
        return PersoPairingStories::onQuitPairingFromInviter(std::move(codeState), std::move(confirm),
                                                             std::move(onQuit), std::move(onCancelled),
                                                             std::move(onStatusError), std::move(onCancelError),
                                                             std::move(onError));
    }
    QString buildPairingLink(const QString& code) override { return PersoPairingStories::buildPairingLink(code); }
    QString getCodeFromScannedUri(const QString& text) override {
        return PersoPairingStories::getCodeFromScannedUri(text);
    }
    bool validateScannedCode(const QString& text) override { return PersoPairingStories::validateScannedCode(text); }

    QCoro::Task<> storyRevokePersoDevice(PersoDeviceState device, OnName onError, Callback onSuccess,
                                         Confirm confirm) override {
        return DeviceStories::storyRevokePersoDevice(std::move(device), std::move(confirm), std::move(onSuccess),
                                                     std::move(onError));
    }
    // onSignedOut and onSuccess are both Callback, so only their order tells the story which
    // outcome each one stands for.
    QCoro::Task<> storyRevokeProDevice(ProAuthorizedDevice device, OnName onError, Callback onSignedOut,
                                       Callback onSuccess, Confirm confirm) override {
        return DeviceStories::storyRevokeProDevice(std::move(device), std::move(confirm), std::move(onSignedOut),
                                                   std::move(onSuccess), std::move(onError));
    }
    // Error comes before success here and after it in the story, both as Callback; passed on by
    // position, a failed renaming would call onSuccess.
    QCoro::Task<> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onError,
                                         Callback onSuccess) override {
        return DeviceStories::storyEditProDeviceName(std::move(device), std::move(newName), std::move(onSuccess),
                                                     std::move(onError));
    }
    QString getProSetupUrl(int64_t vaultIndex) override { return ProSetupStory::getProSetupUrl(vaultIndex); }
};

}  // namespace

// The forwarder's class is local to this file, so other files can obtain one only through this
// function.
std::shared_ptr<DeviceScreenStories> DeviceScreenStories::makeProduction() {
    return std::make_shared<DeviceScreenStoriesForwarder>();
}
