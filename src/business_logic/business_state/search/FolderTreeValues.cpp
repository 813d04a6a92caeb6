#include "business_logic/business_state/search/FolderTreeValues.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include <utility>

namespace {

// The tree of the vault screen before the search, kept between keystrokes: a
// new search text narrows a copy of it instead of building the tree again, and
// reads the credentials' search keys from the index the kept tree shares with
// its copies.
// It is built again as soon as a content list, a flag the build reads or the
// root folder's name differs. The lists are held, not only compared, so that an
// address can never be mistaken for a freed list's.
class FilteredTreeCache {
public:
    std::unique_ptr<FolderTree> treeFor(const CredentialFilter& filter, bool forSearch) {
        const SharedList<FolderStatePtr>& folders = folderListState().value();
        const SharedList<InternetAccountStatePtr>& accounts = internetAccountListState().value();
        const SharedList<SecureCodeStatePtr>& codes = secureCodeListState().value();
        const SharedList<ConnectorAccountStatePtr>& connectors = connectorAccountListState().value();
        const QString rootName = rootFolderName();
        const bool same = m_tree && m_folders == folders && m_accounts == accounts && m_codes == codes &&
                          m_connectors == connectors && m_rootName == rootName && sameBuildFlags(m_filter, filter);
        if (!same) {
            m_tree.reset();  // the old tree goes before the new one is built
            m_tree = buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = *connectors,
                                                               .filter = filter,
                                                               .folders = *folders,
                                                               .internetAccounts = *accounts,
                                                               .secureCodes = *codes});
            m_folders = folders;
            m_accounts = accounts;
            m_codes = codes;
            m_connectors = connectors;
            m_rootName = rootName;
            m_filter = filter;
            m_indexed = false;
        }
        // The keys are gathered at the first search, not at every change of the content.
        if (forSearch && !m_indexed) {
            m_tree->indexSearchKeys();
            m_indexed = true;
        }
        return m_tree->clone();
    }

private:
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
    return buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = *connectorAccountListState().value(),
                                                     .filter = CredentialFilter::none(),
                                                     .folders = *folderListState().value(),
                                                     .internetAccounts = *internetAccountListState().value(),
                                                     .secureCodes = *secureCodeListState().value()});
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
            std::unique_ptr<FolderTree> folders =
                buildFilteredFolderTree(FolderTreeSources{.filter = CredentialFilter::none(),
                                                          .folders = *folderListState().value()});
            folders->formatAndApplySearch(folderSearchState().value(), CredentialFilter::searchInAllFolders());
            return flatFoldersOf(*folders);
        },
        {currentVault().cascadeIdx(), rootFolderTreeState().cascadeIdx(), folderSearchState().cascadeIdx()},
        QStringLiteral("flatFilteredFolderListState"));
    return value;
}
