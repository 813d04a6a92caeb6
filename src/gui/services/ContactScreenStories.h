#pragma once

// The stories of the trusted-contact screens (the contact list and its menu,
// the two recovery-code screens and the four new-contact screens), through
// StoryInterface.h. Each member takes the screens' arguments and callbacks in
// the screens' order; the forwarder hands them to the story in the story's
// own order. The link builders and checks are the stories' pure helpers.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ContactScreenStories {
public:
    using Callback = std::function<void()>;
    using Confirm = std::function<QCoro::Task<bool>()>;
    // Which version of the application the contact uses: true for 7.4 or higher.
    using AskAppVersion = std::function<QCoro::Task<bool>()>;
    using OnCode = std::function<void(const PhysicalDataTransferDTO& code)>;
    using OnReinvitation = std::function<void(const PhysicalDataTransferDTO& invitation, const QString& vaultName)>;
    using OnContactData = std::function<void(const TrustedContactData& data)>;

    virtual ~ContactScreenStories() = default;

    // The contact menu.
    virtual QCoro::Task<> storyInitDataBackupWithContact(TrustedContactState contact, Callback onError,
                                                         Callback onSuccess, Confirm confirm) = 0;
    virtual QCoro::Task<> storyCancelDataBackupWithContact(TrustedContactState contact, Callback onError,
                                                           Callback onSuccess, Confirm confirm) = 0;
    virtual QCoro::Task<> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                                     Callback onSuccess, Confirm confirm) = 0;
    virtual QCoro::Task<> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                                   Callback onSuccess) = 0;
    virtual QCoro::Task<> storyGenerateContactDataBackupCode(TrustedContactState contact, Callback onError,
                                                             OnCode onSuccess, Confirm confirm) = 0;
    virtual QCoro::Task<> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact, Callback onError,
                                                                       OnCode onSuccess, Confirm confirm,
                                                                       AskAppVersion askAppVersion) = 0;
    virtual QCoro::Task<> storyReinviteTrustedContact(TrustedContactState contact, Callback onError,
                                                      OnReinvitation onSuccess) = 0;
    virtual QCoro::Task<> storyEditTrustedContactName(TrustedContactState contact, QString newName, Callback onError,
                                                      Callback onSuccess) = 0;
    virtual QCoro::Task<> storyDeleteTrustedContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                                    Confirm confirm) = 0;

    // The new-contact screens.
    virtual QCoro::Task<> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName,
                                                       Callback onError, OnCode onSuccess, QString myName) = 0;
    virtual QCoro::Task<> storyRetrieveContactName(Callback onRevoked, Callback onError, Callback onSelfInvitation,
                                                   OnContactData onSuccess, QString code) = 0;
    virtual QCoro::Task<> storyChooseNewContactName(TrustedContactData data, QString name, Callback onError,
                                                    Callback onSuccess) = 0;

    // The list's password-backup warning.
    virtual bool shouldShowPasswordBackupWarning(const std::vector<TrustedContactState>& contacts) = 0;

    // Links and checks.
    virtual QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name) = 0;
    virtual bool storyContactProtocolQRValidator(const std::optional<QString>& text) = 0;
    virtual QString buildDataBackupProtocolLink(const QString& code) = 0;
    virtual QString buildPasswordBackupProtocolLink(const QString& code) = 0;

    static std::shared_ptr<ContactScreenStories> makeProduction();
};
