#include "business_logic/external_models/pro_vault_state/ProVaultState.h"

#include "business_logic/business_to_ui_model/ElementListQueries.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include <utility>

namespace {

// The folder of the Pro vault under which a shared vault (by its decimal key) is
// shown, when the content places it.
const QString* placeOf(const std::optional<QMap<QString, QString>>& parentMap, const QString& key) {
    if (!parentMap) return nullptr;
    const auto it = parentMap->constFind(key);
    return it == parentMap->constEnd() ? nullptr : &it.value();
}

// Step 5 to 7 of the rebuild for one kind: the vault's own records, then each
// shared vault's states, copied with the shared vault's one-element flag and,
// for a one-element vault, placed where the content says (the top otherwise).
template <class State, class Dto, class SharedList>
std::vector<std::shared_ptr<const State>> mergeKind(const std::vector<Dto>& own,
                                                    const std::vector<ProSharedVaultState>& sharedVaults,
                                                    SharedList ProSharedVaultState::*list,
                                                    const std::optional<QMap<QString, QString>>& parentMap) {
    std::size_t total = own.size();
    for (const ProSharedVaultState& s : sharedVaults) total += (s.*list).size();
    std::vector<std::shared_ptr<const State>> out;
    out.reserve(total);
    for (const Dto& dto : own) out.push_back(State::fromDTO(dto));
    for (const ProSharedVaultState& s : sharedVaults) {
        for (const auto& element : s.*list) {
            QString parent = element->parentID();
            if (s.isOneElementVault) {
                const QString* place = placeOf(parentMap, elementid::parentSharedVaultID(element->id()));
                parent = place ? *place : elementid::kRoot;
            }
            out.push_back(element->copyWith({.parentID = std::move(parent),
                                             .isOneElementSharedVault = s.isOneElementVault}));
        }
    }
    return out;
}

}  // namespace

ProVaultStateUnlocked ProVaultStateUnlocked::rebuild(const RawProVaultContent& content,
                                                     const std::vector<ProSharedVaultState>& sharedVaults) {
    ProVaultStateUnlocked state;
    const auto& parentMap = content.sharedVaultParentMap;

    // 1. Payment items as stored.
    state.creditCards = content.creditCardList;
    state.ibans = content.ibanList;

    // 2. to 4. The vault's folders, the roots of the regular shared vaults (under
    // their place), then the regular shared vaults' own folders.
    std::size_t folderCount = content.folderList.size();
    for (const ProSharedVaultState& s : sharedVaults)
        if (!s.isOneElementVault) folderCount += 1 + s.folders.size();
    state.folders.reserve(folderCount);
    for (const FolderDTO& dto : content.folderList) state.folders.push_back(FolderState::fromDTO(dto));
    for (const ProSharedVaultState& s : sharedVaults) {
        if (s.isOneElementVault || !s.folder) continue;
        const QString* place = placeOf(parentMap, elementid::parentSharedVaultID(s.folder->id()));
        state.folders.push_back(place ? s.folder->copyWith({.parentID = *place}) : s.folder);
    }
    for (const ProSharedVaultState& s : sharedVaults) {
        if (s.isOneElementVault) continue;
        state.folders.insert(state.folders.end(), s.folders.begin(), s.folders.end());
    }

    // 5. to 7. Items.
    state.secureCodes =
        mergeKind<SecureCodeState>(content.secureCodeList, sharedVaults, &ProSharedVaultState::secureCodes, parentMap);
    state.internetAccounts = mergeKind<InternetAccountState>(content.internetAccountList, sharedVaults,
                                                             &ProSharedVaultState::internetAccounts, parentMap);
    state.connectorAccounts = mergeKind<ConnectorAccountState>(content.connectorAccountList, sharedVaults,
                                                               &ProSharedVaultState::connectorAccounts, parentMap);
    return state;
}

std::vector<FolderStatePtr> ProVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const {
    return elementsWithParentID(folders, parentID);
}

std::vector<SecureCodeStatePtr> ProVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const {
    return elementsWithParentID(secureCodes, parentID);
}

std::vector<ConnectorAccountStatePtr> ProVaultStateUnlocked::listConnectorAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(connectorAccounts, parentID);
}

std::vector<InternetAccountStatePtr> ProVaultStateUnlocked::listInternetAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(internetAccounts, parentID);
}

bool ProVaultStateUnlocked::hasSharedVaultChild(const QString& folderId, QSet<QString>* alreadyCheckedFolders) const {
    return ::hasSharedVaultChild(folders, folderId, alreadyCheckedFolders);
}
