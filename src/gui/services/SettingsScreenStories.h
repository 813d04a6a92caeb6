#pragma once

// The stories and hooks of the settings screens (global and vault settings,
// the support form, the proxy dialog, the master-password and forgotten-
// password settings), through StoryInterface.h. Each member takes the
// screen's arguments and callbacks in the screens' order; the forwarder hands
// them to the story in the story's own order.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TessarynException;

// A yes/no value that follows something and tells its changes (the hook of
// the trusted-person status of the current Pro vault's user).
class SettingsFlagHook : public QObject {
    Q_OBJECT
public:
    explicit SettingsFlagHook(bool value = false, QObject* parent = nullptr) : QObject(parent), m_value(value) {}
    bool value() const { return m_value; }
    void setValue(bool value) {
        if (value == m_value) return;
        m_value = value;
        emit changed();
    }
signals:
    void changed();

private:
    bool m_value;
};

class SettingsScreenStories {
public:
    using Callback = std::function<void()>;
    using Confirm = std::function<QCoro::Task<bool>()>;
    // Shows the password dialog with that check: the accepted password, or none.
    using AskPasswordWithCheck = std::function<QCoro::Task<std::optional<QString>>(OnCheckPassword onCheckPassword)>;
    // The error of a story of the system's own, or null.
    using OnErrorOrNone = std::function<void(const TessarynException* error)>;
    // The chosen contact's id, or none.
    using ChooseContact = std::function<QCoro::Task<std::optional<QString>>()>;

    virtual ~SettingsScreenStories() = default;

    virtual QCoro::Task<> storySendContactSupport(QString email, QString message, QString subject, Callback onError,
                                                  Callback onSuccess, std::optional<int64_t> vaultIndex) = 0;
    // None when the proxy works, else the failure's text.
    virtual QCoro::Task<std::optional<QString>> storyTestManualProxyConfig(QString proxyText) = 0;
    virtual QCoro::Task<> storySaveManualProxyConfig(QString proxyText) = 0;
    virtual QCoro::Task<> storyOpenReleaseNotes() = 0;
    virtual QCoro::Task<> storySetAutolockDelay(std::optional<int64_t> seconds) = 0;
    virtual QCoro::Task<> storySetShouldAutolockWithSession(bool value) = 0;

    virtual QCoro::Task<> storyRenamePersoVault(QString newName, Callback onError, Callback onSuccess,
                                                Callback onNameTaken, int64_t vaultIndex) = 0;
    virtual QCoro::Task<> storyDeleteUnlockedVault(Callback onError, Callback onSuccess, Confirm confirm) = 0;
    // The export of the open vault with its dialogs and toasts.
    virtual QCoro::Task<> onExportDataPressed() = 0;

    virtual QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(AskPasswordWithCheck askPassword) = 0;
    // onError gets the failure, or null.
    virtual QCoro::Task<> storyRemoveMasterPassword(std::function<void(std::exception_ptr)> onError,
                                                    Callback onSuccess) = 0;
    // Asks the new master password and stores it; onDone after a change.
    virtual QCoro::Task<> onDefinePasswordPressed(Callback onDone) = 0;

    // Whether the platform offers biometric unlock (read once at start).
    virtual bool biometryAvailable() = 0;
    virtual QCoro::Task<> enableBiometryForCurrentVault(Callback onError, Callback onSuccess) = 0;
    virtual QCoro::Task<> disableBiometryForCurrentVault(Callback onError, Callback onSuccess) = 0;

    virtual QCoro::Task<> storyActivatForgottenPasswordProcedure(OnErrorOrNone onError, Callback onSuccess,
                                                                 ChooseContact chooseContact) = 0;
    virtual QCoro::Task<> storyDeactivatForgottenPasswordProcedure(QString contactId, OnErrorOrNone onError,
                                                                   Callback onSuccess, Confirm confirm) = 0;

    // True while the current Pro vault's user approves fallback unlocking
    // requests; owned by the caller.
    virtual std::unique_ptr<SettingsFlagHook> useIsShamirTrustedPerson() = 0;

    // The forwarder to the stories.
    static std::shared_ptr<SettingsScreenStories> makeProduction();
};
