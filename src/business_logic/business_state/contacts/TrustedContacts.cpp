/*
 * Derives contact lists for the screens from the unlocked state of the current personal vault. One
 * is a cascade value, recomputed when either of its two dependencies changes. The other is worked
 * out afresh on each call and follows nothing, so its caller must ask again after a change.
 */
#include "business_logic/business_state/contacts/TrustedContacts.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/StateError.h"

#include <algorithm>
#include <memory>
#include <optional>

CascadeValueNotifier<std::vector<TrustedContactState>>& trustedContactListState() {
    static CascadeValueNotifier<std::vector<TrustedContactState>> value(
        {},
        [] {
            std::vector<TrustedContactState> contacts;
            // The cast gives null both when there is no state and when the state is of another
            // type, so one test covers both.
            const auto unlocked = std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(usePersoVaultState());
            if (!unlocked) return contacts;
            contacts.reserve(unlocked->trustedContacts.size());
            for (const TrustedContactDTO& contact : unlocked->trustedContacts)
                contacts.push_back(TrustedContactState::fromState(contact));
            return contacts;
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()},
        QStringLiteral("trustedContactListState"));
    return value;
}

std::vector<TrustedContactState> invitableContactList(const QString& elementId) {
    const std::optional<CurrentVault> vault = currentVault().value();
    // Checked before the lock test below: a current Pro vault or no current vault is a caller's
    // error and throws, whereas a locked personal vault is an ordinary case with an empty answer.
    if (!vault || vault->isPro) throw StateError("invitableContactList: no personal vault is current");
    // A vault whose orchestrator is gone (being removed) counts as locked.
    const auto unlocked = std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(usePersoVaultState());
    if (!unlocked) return {};
    const SharedVaultDTO* sharedVault = unlocked->sharedVaults.find(elementid::parentSharedVaultID(elementId));
    if (!sharedVault) throw StateError("invitableContactList: the element's shared vault is not in the vault");

    std::vector<TrustedContactState> invitable;
    for (const TrustedContactDTO& contact : unlocked->trustedContacts) {
        // Example: if contacts A and B are in the vault and the shared vault has a recipient whose
        // serverId equals B's serverVaultID, only A is returned.
        const bool isRecipient =
            std::any_of(sharedVault->recipients.begin(), sharedVault->recipients.end(),
                        [&](const PersoSharedVaultRecipient& recipient) { return contact.serverVaultID == recipient.serverId; });
        if (!isRecipient) invitable.push_back(TrustedContactState::fromState(contact));
    }
    return invitable;
}
