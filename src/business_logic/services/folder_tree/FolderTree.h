#pragma once

// The folder tree of the open vault: the flat lists of folders, internet
// accounts, secure codes and partner-site accounts (each element naming its
// parent folder by identifier) turned into a tree of folder nodes, narrowed by
// the user's filter and search, and flattened again into the rows the
// credential list and the folder pickers draw.
//
// A tree is built from scratch for each computation and owned by whoever built
// it; it is then only read, except for the in-place search, which runs on the
// fresh tree before it is published. Every walk is iterative, so a deep chain of
// folders cannot exhaust the stack, and parent cycles in stored data never make
// a build loop or fail.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/folder_tree/CredentialFilter.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The display name of the root folder, set by the screens (in the user's
// language) before any tree is built; read when a root is created. Empty until set.
QString rootFolderName();
void setRootFolderName(const QString& name);

class FolderTree;
struct FolderTreeSearchKeys;

// What a tree is built from; the lists are read, never kept.
struct FolderTreeSources {
    std::span<const ConnectorAccountStatePtr> connectorAccounts;
    CredentialFilter filter;
    std::span<const FolderStatePtr> folders;
    std::span<const InternetAccountStatePtr> internetAccounts;
    std::span<const SecureCodeStatePtr> secureCodes;
};

// The root of a new tree: every folder of the list and the credentials that
// pass the filter, each under its parent folder, or under its vault's root when
// the parent is missing, or under the root. Folders and credentials are in
// natural order of their lower-cased names. A folder whose chain of parents
// loops is flagged (isCyclic), hung under its vault's root (the main root for a
// shared vault's root) and reported once per run as a FolderCycleException.
// Never fails.
std::unique_ptr<FolderTree> buildFilteredFolderTree(const FolderTreeSources& sources);

class FolderTree {
public:
    // A lone root: identifier and parent "0_0", named rootFolderName().
    static std::unique_ptr<FolderTree> initRoot();
    // A node for one folder, without content.
    static std::unique_ptr<FolderTree> initFolder(const FolderState& folder);

    ~FolderTree();
    // A deep copy of the node and everything below it (the credentials are the
    // same shared models). The folder names' search keys are worked out on this
    // tree first, so that every copy starts with them.
    std::unique_ptr<FolderTree> clone() const;
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& parentID() const { return m_parentID; }
    // The identifier contains "/": the folder is inside a shared vault.
    bool isShared() const { return m_isShared; }
    // The folder is the root of a shared vault.
    bool isSharedVault() const { return m_isSharedVault; }
    // The folder's chain of parents loops; it was hung elsewhere.
    bool isCyclic() const { return m_isCyclic; }
    const std::vector<std::unique_ptr<FolderTree>>& subFolders() const { return m_subFolders; }
    const std::vector<CredentialElementStatePtr>& credentials() const { return m_credentials; }
    // prepareForSearchMatch(name), computed at first use and kept.
    const QString& searchableName() const;

    // Over the subtree below the node (its credentials and its sub-folders at
    // every level, not the node itself), recomputed at each call:
    // number of credentials;
    int64_t elementCount() const;
    // number of rows: credentials plus folders;
    int64_t listItemCount() const;
    // identifiers of the folders, depth first, each before its own sub-folders;
    QStringList allSubFolderIds() const;
    // an internet account with a non-empty password;
    bool hasAtLeastOnePassword() const;
    // an internet account with a one-time-password key;
    bool hasAtLeastOneTotp() const;
    // a credential whose identifier contains "/";
    bool hasAtLeastOneSharedElement() const;
    // a credential whose identifier has no "/".
    bool hasAtLeastOneNonSharedElement() const;

    // The first folder below the node with that identifier, depth first; never
    // the node itself. Valid as long as the tree is neither changed nor dropped.
    const FolderTree* getFolder(const QString& id) const;
    // The node's own credentials that pass the test, then those of each
    // sub-folder in order, at every level.
    std::vector<CredentialElementStatePtr> allElementsWhere(
        const std::function<bool(const CredentialElementState&)>& test) const;

    // The rows of the credential list, called on the root with the identifiers
    // of the folded folders (an empty set while a search text is set). When the
    // tree holds exactly one credential, the folders leading to it and the
    // credential itself are forced open.
    std::vector<CredentialElementWithDepthAndFoldState> getFlatListOfFoldersAndItems(
        const QSet<QString>& foldedFolderIds) const;
    // Appends one folder row for the node and then for every folder below it,
    // depth first, the node at `depth` and each level one deeper.
    void reduceToFlatFoldersList(std::vector<CredentialElementWithDepthAndFoldState>& out, int64_t depth) const;

    // Narrows the tree in place to what matches the text typed by the user.
    // The text is folded piece by piece between "/" (prepareForSearchMatch); an
    // empty result leaves the tree whole. "/x" searches only the node's own
    // level, "/x/rest" a path anchored at the node, "x/rest" a path starting at
    // any depth, and "x" any credential or folder at any depth (a folder whose
    // name matches stays whole). Credentials are tested on the keys the filter's
    // search flags select; folder names are always searched.
    void formatAndApplySearch(const QString& search, const CredentialFilter& filter);

    // For a tree that is copied and searched again and again (one copy per
    // keystroke): gathers the search keys of every credential of the tree into
    // one index that the node's copies share, so that the search of a copy
    // reads them in one sweep instead of visiting every credential. Call it on
    // the root of a built tree before copying it; the search of a copy gives
    // the same tree as without the index. A search drops the index of the tree
    // it narrows.
    void indexSearchKeys();

    // Follows, on the root of a tree that buildFilteredFolderTree built with
    // that filter, a change of its credential lists that left its folders as
    // they were: the credentials `removed` (as they were in the lists) leave
    // their folders, the credentials `added` go where the build would place
    // them. The tree is then the one a build from the new lists gives. False,
    // with the tree left in a state only fit to be dropped, when the change is
    // one the build alone decides (a sharing filter, which drops folders by
    // their content; a credential missing from its folder; a new name that
    // sorts the same as one of its folder's): build it again then. The folders
    // whose credentials changed leave the search-key index and are searched
    // on the credentials' own keys.
    bool followCredentialChange(const CredentialFilter& filter, std::span<const CredentialElementStatePtr> removed,
                                std::span<const CredentialElementStatePtr> added);

private:
    FolderTree(QString id, QString name, QString parentID, bool isSharedVault);

    friend std::unique_ptr<FolderTree> buildFilteredFolderTree(const FolderTreeSources& sources);
    friend struct FolderTreeSearch;

    QString m_id;
    QString m_name;
    QString m_parentID;
    bool m_isShared;
    bool m_isSharedVault;
    bool m_isCyclic = false;
    std::vector<std::unique_ptr<FolderTree>> m_subFolders;
    std::vector<CredentialElementStatePtr> m_credentials;
    mutable std::optional<QString> m_searchableName;
    // Set by indexSearchKeys on the node it is called on, shared by copies.
    std::shared_ptr<const FolderTreeSearchKeys> m_searchKeys;
    // The index entry of the node's first credential (its credentials are
    // consecutive entries), while its credentials are those indexed.
    std::uint32_t m_firstSearchEntry = kNoSearchEntry;
    static constexpr std::uint32_t kNoSearchEntry = UINT32_MAX;
};
