#pragma once

// The stories of the trusted-contact screens: invite a new contact, invite an
// existing one again, read an invitation's code, accept it under a name,
// rename and delete a contact. Each acts on the current personal vault's
// engine as TrustedContactStoryRun.h describes, and never raises to its
// screen. Callbacks run on the UI thread.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStoryRun.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class TrustedContactStories {
public:
    using OnSuccess = contactstory::OnSuccess;
    using OnError = contactstory::OnError;
    using AskConfirmation = contactstory::AskConfirmation;
    using OnInvitation = std::function<void(const PhysicalDataTransferDTO& invitation)>;
    using OnReinvitation = std::function<void(const PhysicalDataTransferDTO& invitation, const QString& vaultName)>;
    using OnContactData = std::function<void(const TrustedContactData& data)>;

    // An invitation code for a new contact named contactName, in which the
    // user calls itself myName; with an initial name given, a new code for
    // the existing contact of that name instead. Synchronises; the device
    // statuses are refreshed before onSuccess.
    static QCoro::Task<> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName,
                                                      QString myName, OnInvitation onSuccess, OnError onError);
    // A new code for that contact, in which the user is named after the
    // current vault; onSuccess also gets that name.
    static QCoro::Task<> storyReinviteTrustedContact(TrustedContactState contact, OnReinvitation onSuccess,
                                                     OnError onError);
    // The invitation behind a code. The user's own invitation calls
    // onSelfInvitation(), a cancelled one onInvitationRevoked(), neither
    // reported; any other failure is reported and calls onError(). The loader
    // is hidden in every case.
    static QCoro::Task<> storyRetrieveContactName(QString code, OnContactData onSuccess, OnError onSelfInvitation,
                                                  OnError onInvitationRevoked, OnError onError);
    // Accepts the invitation, the contact named name. Synchronises; the
    // device statuses are refreshed before onSuccess.
    static QCoro::Task<> storyChooseNewContactName(TrustedContactData data, QString name, OnSuccess onSuccess,
                                                   OnError onError);
    // Synchronises.
    static QCoro::Task<> storyEditTrustedContactName(TrustedContactState contact, QString newName, OnSuccess onSuccess,
                                                     OnError onError);
    // Ends the relationship once confirmed. Synchronises.
    static QCoro::Task<> storyDeleteTrustedContact(TrustedContactState contact, AskConfirmation askConfirmation,
                                                   OnSuccess onSuccess, OnError onError);
};
