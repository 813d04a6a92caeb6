#pragma once

// What the access screen of a personal shared vault asks of the current
// personal vault: invite a trusted contact, give or take ownership, exclude a
// recipient, leave; and the access levels that decide what it offers.
//
// Every story returns at once when no vault is current. Otherwise it shows
// the loader and sets the synchronisation indicator to syncing before the
// change; on success it hides the loader and sets the indicator to success
// before its callback; on any failure it hides the loader, sets the indicator
// to failure, calls onError with the error when it is one of the system's own
// (TessarynException) and with null otherwise, and reports the error under the
// story's name. The stories act on the vault that was current when they
// started. Callbacks run on the UI thread; the pointer given to onError lives
// for the call only.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TessarynException;

class PersoSharedVaultRecipientStories {
public:
    using OnSuccess = std::function<void()>;
    using OnError = std::function<void(const TessarynException* error)>;
    // Shows the invitable contacts and completes with the relationship id of
    // the chosen one, or none when the user chose nobody.
    using AskContact = std::function<QCoro::Task<std::optional<QString>>(std::vector<TrustedContactState> contacts)>;

    // Offers the trusted contacts that are not yet recipients of the element's
    // shared vault (onNoContactToInvite without the loader when there is
    // none), then invites the chosen contact: onSuccess, or
    // onContactNotConfirmed when that contact has not confirmed the
    // relationship yet (nothing changed). Choosing nobody ends the story.
    static QCoro::Task<> storyPersoSharedVaultAddRecipient(QString elementId, AskContact askContact,
                                                           OnSuccess onNoContactToInvite,
                                                           OnSuccess onContactNotConfirmed, OnSuccess onSuccess,
                                                           OnError onError);
    static QCoro::Task<> storyPersoSharedVaultGiveOwnership(PersoSharedVaultRecipient recipient, QString elementId,
                                                            OnSuccess onSuccess, OnError onError);
    static QCoro::Task<> storyPersoSharedVaultRemoveOwnership(PersoSharedVaultRecipient recipient, QString elementId,
                                                              OnSuccess onSuccess, OnError onError);
    static QCoro::Task<> storyPersoSharedVaultExcludeRecipient(PersoSharedVaultRecipient recipient, QString elementId,
                                                               OnSuccess onSuccess, OnError onError);
    // Leaves the element's shared vault; none while this user's own index is
    // not known yet (the shared vault is then dropped locally only).
    static QCoro::Task<> storyPersoSharedVaultLeave(std::optional<int64_t> myRecipientIndex, QString elementId,
                                                    OnSuccess onSuccess, OnError onError);

    // The user's access level on the element in the current personal vault:
    // owner outside shared vaults; in a shared vault, owner when the user owns
    // it and reader otherwise (also when the shared vault is unknown).
    // StateError when no personal vault is current.
    static AccessLevel storyGetMyAccessLevel(const QString& elementId);
    // The access level of that recipient of the element's shared vault.
    // StateError when no personal vault is current; UnknownSharedVaultException
    // when the shared vault is not in the vault.
    static AccessLevel storyGetRecipientAccessLevel(const QString& elementId, int64_t recipientIndex);
};
