/*
 * Derives one shared flag from the current vault, the trusted contact list and the vault's
 * orchestrator. The lambda checks the vault first, then the contacts, then the orchestrator, and
 * returns false as soon as one of them rules the badge out. The dependency list names the vault,
 * the contacts and vaultStateUpdateCounter, which the lambda does not read itself.
 */
#include "business_logic/business_state/vault_values/WarningBadge.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <algorithm>
#include <optional>

CascadeValueNotifier<bool>& warningBadgeState() {
    static CascadeValueNotifier<bool> value(
        false,
        [] {
            const std::optional<CurrentVault>& vault = currentVault().value();
            if (!vault || vault->isPro) return false;
            try {
                const std::vector<TrustedContactState>& contacts = trustedContactListState().value();
                const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
                if (!orchestrator) return false;
                const bool hasNoContact = contacts.empty();
                // std::none_of is true for an empty range, so an empty contact list sets this flag
                // together with hasNoContact.
                const bool nobodyHasMyData = std::none_of(contacts.begin(), contacts.end(),
                                                          [](const TrustedContactState& c) { return c.hasMyDataBackup; });
                // hasPassword() is tested first, so a vault without a password never raises the
                // badge here. With two contacts, one holding the data and neither the password,
                // the result is exactly hasPassword().
                const bool nobodyHasMyPassword =
                    orchestrator->hasPassword() &&
                    std::none_of(contacts.begin(), contacts.end(),
                                 [](const TrustedContactState& c) { return c.hasMyMasterPasswordBackup; });
                return hasNoContact || nobodyHasMyData || nobodyHasMyPassword;
            } catch (...) {
                return false;
            }
        },
        {currentVault().cascadeIdx(), trustedContactListState().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()},
        QStringLiteral("warningBadgeState"));
    return value;
}
