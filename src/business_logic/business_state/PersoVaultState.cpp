/*
 * Builds an unlocked state from finished lists and answers questions about its folder tree. The
 * child queries and the shared vault check hand the state's own lists to the helpers shared with
 * other element lists, so they work on ids as the state holds them, prefixed for elements of
 * shared vaults.
 */
#include "business_logic/business_state/PersoVaultState.h"

#include "business_logic/business_to_ui_model/ElementListQueries.h"

#include <utility>

// The initialisers move from the parameters, which hide the members of the same names. logSegments
// also starts empty, and until it is filled withAppendedEvents returns null.
PersoVaultStateUnlocked::PersoVaultStateUnlocked(std::vector<CreditCardDTO> creditCards, std::vector<IbanDTO> ibans,
                                                 std::vector<DeviceDTO> devices, std::vector<FolderStatePtr> folders,
                                                 std::vector<SecureCodeStatePtr> secureCodes,
                                                 std::vector<InternetAccountStatePtr> internetAccounts,
                                                 std::vector<ConnectorAccountStatePtr> connectorAccounts,
                                                 std::vector<TrustedContactDTO> trustedContacts,
                                                 InsertionOrderedMap<SharedVaultDTO> sharedVaults)
    : creditCards(std::move(creditCards)),
      ibans(std::move(ibans)),
      devices(std::move(devices)),
      folders(std::move(folders)),
      secureCodes(std::move(secureCodes)),
      internetAccounts(std::move(internetAccounts)),
      connectorAccounts(std::move(connectorAccounts)),
      trustedContacts(std::move(trustedContacts)),
      sharedVaults(std::move(sharedVaults)) {}

// "sv1" and "0_0" give "sv1/0_0". Neither part is checked for a "/" of its own; withAppendedEvents
// refuses shared vault ids that contain one.
QString PersoVaultStateUnlocked::prefixedId(const QString& sharedVaultId, const QString& id) {
    return sharedVaultId + u'/' + id;
}

// For a folder inside a shared vault, parentID must be the prefixed id, such as "sv1/0_0".
std::vector<FolderStatePtr> PersoVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const {
    return elementsWithParentID(folders, parentID);
}

std::vector<SecureCodeStatePtr> PersoVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const {
    return elementsWithParentID(secureCodes, parentID);
}

std::vector<ConnectorAccountStatePtr> PersoVaultStateUnlocked::listConnectorAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(connectorAccounts, parentID);
}

std::vector<InternetAccountStatePtr> PersoVaultStateUnlocked::listInternetAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(internetAccounts, parentID);
}

bool PersoVaultStateUnlocked::hasSharedVaultChild(const QString& folderId,
                                                  QSet<QString>* alreadyCheckedFolders) const {
    // The leading :: picks the free function; without it, the name would find this member, which
    // hides it.
    return ::hasSharedVaultChild(folders, folderId, alreadyCheckedFolders);
}
