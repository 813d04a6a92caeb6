#include "business_logic/external_models/pro_vault_state/ProVaultState.h"

#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include <QHash>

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

template <class Ptr>
std::vector<Ptr> childrenOf(const std::vector<Ptr>& list, const QString& parentID) {
    std::vector<Ptr> out;
    for (const Ptr& element : list)
        if (element->parentID() == parentID) out.push_back(element);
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
    return childrenOf(folders, parentID);
}

std::vector<SecureCodeStatePtr> ProVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const {
    return childrenOf(secureCodes, parentID);
}

std::vector<ConnectorAccountStatePtr> ProVaultStateUnlocked::listConnectorAccountsWithParentID(
    const QString& parentID) const {
    return childrenOf(connectorAccounts, parentID);
}

std::vector<InternetAccountStatePtr> ProVaultStateUnlocked::listInternetAccountsWithParentID(
    const QString& parentID) const {
    return childrenOf(internetAccounts, parentID);
}

bool ProVaultStateUnlocked::hasSharedVaultChild(const QString& folderId, QSet<QString>* alreadyCheckedFolders) const {
    QSet<QString> ownSet;
    QSet<QString>& checked = alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet;

    // Children of every folder, in list order.
    QHash<QString, std::vector<const FolderState*>> children;
    children.reserve(static_cast<qsizetype>(folders.size()));
    for (const FolderStatePtr& f : folders) children[f->parentID()].push_back(f.get());
    static const std::vector<const FolderState*> kNone;
    const auto childrenOfFolder = [&](const QString& id) -> const std::vector<const FolderState*>& {
        const auto it = children.constFind(id);
        return it == children.constEnd() ? kNone : it.value();
    };

    // Depth first, in the order the folders are listed: each frame is a folder
    // being explored and the position of its next child to look at.
    struct Frame {
        const std::vector<const FolderState*>* children;
        std::size_t next;
    };
    checked.insert(folderId);
    std::vector<Frame> stack{{&childrenOfFolder(folderId), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->size()) {
            stack.pop_back();
            continue;
        }
        const FolderState* child = (*top.children)[top.next++];
        if (checked.contains(child->id())) continue;
        if (child->isShared()) return true;
        checked.insert(child->id());
        stack.push_back({&childrenOfFolder(child->id()), 0});
    }
    return false;
}
