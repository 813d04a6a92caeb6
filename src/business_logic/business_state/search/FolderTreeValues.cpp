#include "business_logic/business_state/search/FolderTreeValues.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The same folder objects in the same order (each state republished has lists
// of its own, most of their objects those of the state before).
bool sameFolders(const SharedList<FolderStatePtr>& a, const SharedList<FolderStatePtr>& b) {
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    return std::equal(a->begin(), a->end(), b->begin(),
                      [](const FolderStatePtr& x, const FolderStatePtr& y) { return x.get() == y.get(); });
}

// Beyond this many credentials replaced in one change, the tree is built again.
constexpr std::size_t kMaxFollowedCredentials = 64;

// What differs between two lists of the same kind, by identity: for lists of
// one length, the elements at the places that differ; otherwise those between
// the longest common start and end. False when more than the bound differ.
template <class Ptr>
bool credentialListChange(const std::vector<Ptr>& before, const std::vector<Ptr>& after,
                          std::vector<CredentialElementStatePtr>& removed,
                          std::vector<CredentialElementStatePtr>& added) {
    if (before.size() == after.size()) {
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i].get() == after[i].get()) continue;
            if (added.size() >= kMaxFollowedCredentials) return false;
            removed.push_back(before[i]);
            added.push_back(after[i]);
        }
        return true;
    }
    const std::size_t shortest = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shortest && before[head].get() == after[head].get()) ++head;
    std::size_t tail = 0;
    while (tail < shortest - head && before[before.size() - 1 - tail].get() == after[after.size() - 1 - tail].get())
        ++tail;
    if (before.size() - head - tail > kMaxFollowedCredentials || after.size() - head - tail > kMaxFollowedCredentials)
        return false;
    removed.insert(removed.end(), before.begin() + static_cast<std::ptrdiff_t>(head),
                   before.end() - static_cast<std::ptrdiff_t>(tail));
    added.insert(added.end(), after.begin() + static_cast<std::ptrdiff_t>(head),
                 after.end() - static_cast<std::ptrdiff_t>(tail));
    return true;
}

// A tree of the vault before the search, kept between changes: a new search
// text narrows a copy of it instead of building the tree again, and reads the
// credentials' search keys from the index the kept tree shares with its
// copies. A change of the credential lists alone (an edit's republication)
// is followed on the kept tree (FolderTree::followCredentialChange), the
// search-key index kept for the folders it did not reach.
// It is built again as soon as the folders, a flag the build reads or the
// root folder's name differs, or the change is one the tree cannot follow.
// The lists are held, not only compared, so that an address can never be
// mistaken for a freed list's.
class FilteredTreeCache {
public:
    std::unique_ptr<FolderTree> treeFor(const CredentialFilter& filter, bool forSearch) {
        const SharedList<FolderStatePtr>& folders = folderListState().value();
        const SharedList<InternetAccountStatePtr>& accounts = internetAccountListState().value();
        const SharedList<SecureCodeStatePtr>& codes = secureCodeListState().value();
        const SharedList<ConnectorAccountStatePtr>& connectors = connectorAccountListState().value();
        const QString rootName = rootFolderName();
        const bool sameShape = m_tree && sameFolders(m_folders, folders) && m_rootName == rootName && sameBuildFlags(m_filter, filter);
        const bool same = sameShape && m_accounts == accounts && m_codes == codes && m_connectors == connectors;
        if (!same && !(sameShape && followed(filter, *accounts, *codes, *connectors))) {
            m_tree.reset();  // the old tree goes before the new one is built
            m_tree = buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = *connectors,
                                                               .filter = filter,
                                                               .folders = *folders,
                                                               .internetAccounts = *accounts,
                                                               .secureCodes = *codes});
            m_rootName = rootName;
            m_filter = filter;
            m_indexed = false;
        }
        m_folders = folders;
        m_accounts = accounts;
        m_codes = codes;
        m_connectors = connectors;
        // The keys are gathered at the first search, not at every change of the content.
        if (forSearch && !m_indexed) {
            m_tree->indexSearchKeys();
            m_indexed = true;
        }
        return m_tree->clone();
    }

private:
    // The kept tree follows the change of the credential lists; false: build it again.
    bool followed(const CredentialFilter& filter, const std::vector<InternetAccountStatePtr>& accounts,
                  const std::vector<SecureCodeStatePtr>& codes,
                  const std::vector<ConnectorAccountStatePtr>& connectors) {
        std::vector<CredentialElementStatePtr> removed;
        std::vector<CredentialElementStatePtr> added;
        if (!credentialListChange(*m_accounts, accounts, removed, added) ||
            !credentialListChange(*m_codes, codes, removed, added) ||
            !credentialListChange(*m_connectors, connectors, removed, added) ||
            added.size() > kMaxFollowedCredentials || removed.size() > kMaxFollowedCredentials)
            return false;
        return m_tree->followCredentialChange(filter, removed, added);
    }

    // The flags buildFilteredFolderTree reads (the search flags are the search's).
    static bool sameBuildFlags(const CredentialFilter& a, const CredentialFilter& b) {
        return a.hideRootElements == b.hideRootElements && a.showUnsharedItems == b.showUnsharedItems &&
               a.showSharedItems == b.showSharedItems && a.showInternetAccounts == b.showInternetAccounts &&
               a.showSecureCodes == b.showSecureCodes && a.showWeakPasswords == b.showWeakPasswords &&
               a.showVeryWeakPasswords == b.showVeryWeakPasswords;
    }

    std::unique_ptr<FolderTree> m_tree;
    SharedList<FolderStatePtr> m_folders;
    SharedList<InternetAccountStatePtr> m_accounts;
    SharedList<SecureCodeStatePtr> m_codes;
    SharedList<ConnectorAccountStatePtr> m_connectors;
    QString m_rootName;
    CredentialFilter m_filter;
    bool m_indexed = false;
};

FolderTreePtr wholeVaultTree() {
    static FilteredTreeCache cache;
    return cache.treeFor(CredentialFilter::none(), false);
}

FolderRowList flatFoldersOf(const FolderTree& root) {
    auto rows = std::make_shared<std::vector<CredentialElementWithDepthAndFoldState>>();
    root.reduceToFlatFoldersList(*rows, 0);
    return rows;
}

}  // namespace

CascadeValueNotifier<FolderTreePtr>& filteredCredentials() {
    static FilteredTreeCache cache;
    static CascadeValueNotifier<FolderTreePtr> value(
        FolderTree::initRoot(),
        [] {
            const CredentialFilterPtr filter = credentialFilterState().value();
            const QString& search = searchState().value();
            std::unique_ptr<FolderTree> tree = cache.treeFor(*filter, !search.isEmpty());
            tree->formatAndApplySearch(search, *filter);
            return FolderTreePtr(std::move(tree));
        },
        {currentVault().cascadeIdx(), folderListState().cascadeIdx(), internetAccountListState().cascadeIdx(),
         secureCodeListState().cascadeIdx(), connectorAccountListState().cascadeIdx(),
         credentialFilterState().cascadeIdx(), searchState().cascadeIdx()},
        QStringLiteral("filteredCredentials"));
    return value;
}

CascadeValueNotifier<FolderTreePtr>& rootFolderTreeState() {
    static CascadeValueNotifier<FolderTreePtr> value(
        FolderTree::initRoot(), [] { return wholeVaultTree(); },
        {currentVault().cascadeIdx(), folderListState().cascadeIdx(), internetAccountListState().cascadeIdx(),
         secureCodeListState().cascadeIdx(), connectorAccountListState().cascadeIdx(),
         credentialFilterState().cascadeIdx()},
        QStringLiteral("rootFolderTreeState"));
    return value;
}

CascadeValueNotifier<FolderRowList>& flatFolderListState() {
    static CascadeValueNotifier<FolderRowList> value(
        std::make_shared<const std::vector<CredentialElementWithDepthAndFoldState>>(),
        [] { return flatFoldersOf(*rootFolderTreeState().value()); },
        {currentVault().cascadeIdx(), rootFolderTreeState().cascadeIdx()}, QStringLiteral("flatFolderListState"));
    return value;
}

CascadeValueNotifier<FolderRowList>& flatFilteredFolderListState() {
    static CascadeValueNotifier<FolderRowList> value(
        std::make_shared<const std::vector<CredentialElementWithDepthAndFoldState>>(),
        [] {
            // Made of the folders alone (no credential, every count 0): the
            // same folders, search and root name give the same rows.
            static SharedList<FolderStatePtr> lastFolders;
            static QString lastSearch;
            static QString lastRootName;
            static FolderRowList lastRows;
            const SharedList<FolderStatePtr>& folderList = folderListState().value();
            const QString& search = folderSearchState().value();
            const QString rootName = rootFolderName();
            if (lastRows && sameFolders(lastFolders, folderList) && lastSearch == search && lastRootName == rootName)
                return lastRows;
            std::unique_ptr<FolderTree> folders =
                buildFilteredFolderTree(FolderTreeSources{.filter = CredentialFilter::none(), .folders = *folderList});
            folders->formatAndApplySearch(search, CredentialFilter::searchInAllFolders());
            lastRows = flatFoldersOf(*folders);
            lastFolders = folderList;
            lastSearch = search;
            lastRootName = rootName;
            return lastRows;
        },
        {currentVault().cascadeIdx(), rootFolderTreeState().cascadeIdx(), folderSearchState().cascadeIdx()},
        QStringLiteral("flatFilteredFolderListState"));
    return value;
}
