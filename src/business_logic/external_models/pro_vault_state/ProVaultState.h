#pragma once

// The state of a Pro vault as the rest of the system sees it: locked (nothing)
// or unlocked (every element the user can see: the vault's own, read from its
// raw content, and those of the Pro shared vaults the user belongs to, merged
// into one folder tree). A new state object is made at every rebuild; states
// are never changed in place and are shared as std::shared_ptr<const ...>
// (a copy shares its search keys with the original).

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/ProSharedVaultState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/external_models/item_records/CreditCardDTO.h"
#include "business_logic/external_models/item_records/IbanDTO.h"
#include "business_logic/services/search/SearchKeyIndex.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class RawProVaultContent;

class ProVaultState {
public:
    virtual ~ProVaultState() = default;
    virtual bool isUnlocked() const = 0;

protected:
    ProVaultState() = default;
};

class ProVaultStateLocked final : public ProVaultState {
public:
    bool isUnlocked() const override { return false; }
};

class ProVaultStateUnlocked final : public ProVaultState {
public:
    // The vault's credit cards and bank details, as stored.
    std::vector<CreditCardDTO> creditCards;
    std::vector<IbanDTO> ibans;
    // The vault's folders, then the root folder of each regular shared vault,
    // then the folders inside the regular shared vaults.
    std::vector<FolderStatePtr> folders;
    // Each: the vault's own, then those of each shared vault in order.
    std::vector<SecureCodeStatePtr> secureCodes;
    std::vector<InternetAccountStatePtr> internetAccounts;
    std::vector<ConnectorAccountStatePtr> connectorAccounts;

    bool isUnlocked() const override { return true; }

    // Builds the state from the vault's raw content and one state per shared
    // vault, in the order the engine keeps them. Changes neither input.
    //
    // A regular shared vault shows as its root folder, placed under the folder
    // that the content's sharedVaultParentMap gives for its number (the top,
    // "0_0", without an entry), with its folders and elements below it. A
    // one-element shared vault shows no folder: its element is placed directly
    // under the folder the map gives (or the top) and is flagged
    // isOneElementSharedVault.
    //
    // `replaced` is the state this one replaces, if any: when its search keys
    // were made, this state's keys are made during the rebuild, each element
    // whose name, addresses, login and note did not change taking its keys
    // from there (no key is then computed at the next keystroke).
    static ProVaultStateUnlocked rebuild(const RawProVaultContent& content,
                                         const std::vector<ProSharedVaultState>& sharedVaults,
                                         const ProVaultStateUnlocked* replaced = nullptr);

    // The search keys of every element, one entry per element: the folders,
    // then the secure codes, internet accounts and partner-site accounts, each
    // in list order (see the first...Entry numbers). Made during the rebuild
    // (see rebuild) or at the first call. Safe to call from any thread.
    const SearchKeyIndex& searchKeys() const;
    // The search keys are made.
    bool hasSearchKeys() const;
    std::size_t firstSecureCodeEntry() const { return folders.size(); }
    std::size_t firstInternetAccountEntry() const { return firstSecureCodeEntry() + secureCodes.size(); }
    std::size_t firstConnectorAccountEntry() const { return firstInternetAccountEntry() + internetAccounts.size(); }

    // The direct children of a folder, in list order (exact parent match).
    std::vector<FolderStatePtr> listFoldersWithParentID(const QString& parentID) const;
    std::vector<SecureCodeStatePtr> listCodesWithParentID(const QString& parentID) const;
    std::vector<ConnectorAccountStatePtr> listConnectorAccountsWithParentID(const QString& parentID) const;
    std::vector<InternetAccountStatePtr> listInternetAccountsWithParentID(const QString& parentID) const;

    // True when some folder at any depth below folderId is a folder of a shared
    // vault (its identifier holds "/"). alreadyCheckedFolders, when given, holds
    // folders not to explore again and receives those explored. Each folder is
    // explored at most once, so a cycle of parents ends the walk; the walk uses
    // no recursion, so a deep chain of folders cannot exhaust the stack.
    bool hasSharedVaultChild(const QString& folderId, QSet<QString>* alreadyCheckedFolders = nullptr) const;

private:
    struct SearchKeys;
    static std::shared_ptr<SearchKeys> newSearchKeys();
    SearchKeyIndex computeSearchKeys(const ProVaultStateUnlocked* replaced) const;

    std::shared_ptr<SearchKeys> m_searchKeys = newSearchKeys();
};

using ProVaultStatePtr = std::shared_ptr<const ProVaultState>;
