#pragma once

// The stories of the master-password backup a personal vault entrusts to a
// trusted contact: start and stop it from the contact's menu, and, on the
// contact's side, the one-time code with which the backup keys are handed
// back. Each acts on the current personal vault's engine as
// TrustedContactStoryRun.h describes, and never raises to its screen.
// Callbacks run on the UI thread.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStoryRun.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class PersoPasswordBackupStories {
public:
    using OnSuccess = contactstory::OnSuccess;
    using OnError = contactstory::OnError;
    using AskConfirmation = contactstory::AskConfirmation;
    using OnCode = std::function<void(const PhysicalDataTransferDTO& code)>;
    // Which version of the application the contact uses: true for 7.4 or
    // higher, false for 7.0 to 7.3; none when the user answered nothing.
    using AskContactVersion = std::function<QCoro::Task<std::optional<bool>>()>;

    // Entrusts the vault's master-password backup key to the contact. Synchronises.
    static QCoro::Task<> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, OnSuccess onSuccess,
                                                                  OnError onError);
    // Once confirmed, withdraws it. Synchronises.
    static QCoro::Task<> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact,
                                                                    AskConfirmation askConfirmation,
                                                                    OnSuccess onSuccess, OnError onError);
    // Once the user confirmed that the person asking is the contact in person
    // and told the contact's version, the code that hands back the contact's
    // master-password backup keys: all of them for 7.4 or higher, the last
    // one for 7.0 to 7.3 (NoMasterPasswordBackupForThisContact when the user
    // holds none). No answer to either question ends the story silently.
    static QCoro::Task<> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact,
                                                                      AskConfirmation askIdentityCheck,
                                                                      AskContactVersion askContactVersion,
                                                                      OnCode onSuccess, OnError onError);
};
