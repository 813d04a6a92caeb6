#pragma once

// The forgotten-password procedure of the current personal vault, from its
// password settings: entrust the master-password backup to a chosen contact,
// withdraw it; and the rule that warns when a vault with a master password of
// its own has entrusted that backup to nobody.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStoryRun.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class PersoPasswordBackupConfig {
public:
    using OnSuccess = contactstory::OnSuccess;
    using OnErrorOrNone = contactstory::OnErrorOrNone;
    using AskConfirmation = contactstory::AskConfirmation;
    // Completes with the relationship id of the contact chosen, or none.
    using ChooseContact = std::function<QCoro::Task<std::optional<QString>>()>;

    // The contact chosen gets the master-password backup key. Synchronises.
    // Ends silently, without loader, when nobody is chosen or no vault is
    // current. Errors: onError(e), or onError(null) for one that is not of
    // the system's own, then the report.
    static QCoro::Task<> storyActivatForgottenPasswordProcedure(ChooseContact chooseContact, OnSuccess onSuccess,
                                                                OnErrorOrNone onError);
    // Once confirmed, withdraws the backup from that contact. Synchronises.
    // Ends silently when no vault is current; errors as the activation's.
    static QCoro::Task<> storyDeactivatForgottenPasswordProcedure(QString contactId, AskConfirmation askConfirmation,
                                                                  OnSuccess onSuccess, OnErrorOrNone onError);

    // True when the current personal vault has a master password of its own
    // and no contact of the list holds its backup; false otherwise (a vault on
    // the built-in password or locked, a Pro vault, no current vault).
    static bool shouldShowPasswordBackupWarning(const std::vector<TrustedContactState>& contacts);
};
