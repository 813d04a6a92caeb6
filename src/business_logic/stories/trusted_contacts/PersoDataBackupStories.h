#pragma once

// The stories of the data backup a personal vault entrusts to a trusted
// contact: start and stop it, and, on the contact's side, the one-time code
// with which the backup is handed back. Each acts on the current personal
// vault's engine as TrustedContactStoryRun.h describes, and never raises to
// its screen. Callbacks run on the UI thread.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStoryRun.h"

#include <QCoroTask>

#include <functional>

class PersoDataBackupStories {
public:
    using OnSuccess = contactstory::OnSuccess;
    using OnError = contactstory::OnError;
    using AskConfirmation = contactstory::AskConfirmation;
    using OnCode = std::function<void(const PhysicalDataTransferDTO& code)>;

    // Once confirmed, entrusts the vault's data backup to the contact.
    static QCoro::Task<> storyInitDataBackupWithContact(TrustedContactState contact, AskConfirmation askConfirmation,
                                                        OnSuccess onSuccess, OnError onError);
    // Once confirmed, withdraws it. Synchronises.
    static QCoro::Task<> storyCancelDataBackupWithContact(TrustedContactState contact, AskConfirmation askConfirmation,
                                                          OnSuccess onSuccess, OnError onError);
    // Once the user confirmed that the person asking is the contact in person,
    // the code that hands the contact's data backup back.
    static QCoro::Task<> storyGenerateContactDataBackupCode(TrustedContactState contact, AskConfirmation askIdentityCheck,
                                                            OnCode onSuccess, OnError onError);
};
