#pragma once

// The stories of the device screens (the personal and Pro device lists, the
// new-device code screen and the pairing screen), through StoryInterface.h.
// Each member takes the screens' arguments and callbacks in the screens'
// order; the forwarder hands them to the story in the story's own order.

#include "business_logic/business_to_ui_model/PairingCodeState.h"
#include "business_logic/business_to_ui_model/PersoDeviceState.h"
#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DeviceScreenStories {
public:
    using Callback = std::function<void()>;
    using Confirm = std::function<QCoro::Task<bool>()>;
    // A TessarynException.
    using OnException = std::function<void(std::exception_ptr exception)>;
    using OnName = std::function<void(const QString& name)>;
    using OnPaired = std::function<void(const PersoVaultPublicDescription& description)>;
    // Shows the password dialog with that check: the accepted password, or none.
    using AskPasswordWithCheck = std::function<QCoro::Task<std::optional<QString>>(OnCheckPassword onCheckPassword)>;

    virtual ~DeviceScreenStories() = default;

    // Pairing, on the new device.
    virtual QCoro::Task<> checkCode(QString code, Callback onInvalidCode, Callback onError, OnPaired onSuccess,
                                    OnException onException, OnName onNameTaken, AskPasswordWithCheck askPassword,
                                    QString name) = 0;
    // Leaving the code screen, on the inviting device.
    virtual QCoro::Task<> onQuitPairingFromInviter(Callback onQuit, OnException onCancelError, Callback onCancelled,
                                                   Callback onError, Confirm confirm, OnException onStatusError,
                                                   PairingCodeState codeState) = 0;
    virtual QString buildPairingLink(const QString& code) = 0;
    virtual QString getCodeFromScannedUri(const QString& text) = 0;
    virtual bool validateScannedCode(const QString& text) = 0;

    // The device lists.
    virtual QCoro::Task<> storyRevokePersoDevice(PersoDeviceState device, OnName onError, Callback onSuccess,
                                                 Confirm confirm) = 0;
    virtual QCoro::Task<> storyRevokeProDevice(ProAuthorizedDevice device, OnName onError, Callback onSignedOut,
                                               Callback onSuccess, Confirm confirm) = 0;
    virtual QCoro::Task<> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onError,
                                                 Callback onSuccess) = 0;
    // The address a new device of the Pro vault is set up with.
    virtual QString getProSetupUrl(int64_t vaultIndex) = 0;

    static std::shared_ptr<DeviceScreenStories> makeProduction();
};
