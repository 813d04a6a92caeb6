/*
 * Turns flat lists of folders and credentials into one owned tree under a root node, and answers
 * questions about that tree: counts, searches and flat lists of rows. The build works on indexes
 * into a node list, settles where each folder hangs, applies the filter and sorts, and moves the
 * nodes into their parents only at the end. A finished tree can also be patched in place by
 * followCredentialChange(), which relies on the build's sort order and placement rules. Walks keep
 * their own stack instead of recursing, so a deep chain of folders cannot exhaust the call stack.
 * The root's name is shared by the whole process behind a mutex and is read when a root node is
 * made.
 */
#include "business_logic/services/folder_tree/FolderTree.h"

#include "business_logic/business_state/exceptions/FolderCycleException.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/NaturalOrder.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// A function-local static is created at the first call, so the order in which static objects of
// different sources are initialised does not matter.
std::mutex& folderTreeRootNameMutex() {
    static std::mutex mutex;
    return mutex;
}

// The reference may be used only while folderTreeRootNameMutex() is held, as rootFolderName() and
// setRootFolderName() do.
QString& folderTreeRootNameValue() {
    static QString name;
    return name;
}

// A node's subtree below it, depth first, each folder before its sub-folders,
// siblings in order. visit returns false to stop the walk early.
template <class Visit>
void walkFoldersBelow(const FolderTree& start, Visit&& visit) {
    // Siblings are pushed in reverse so that the first one is popped first. With A (holding A1)
    // and B below the start, the stack gets B then A, and the visits run A, A1, B. The stack holds
    // plain pointers, so visit must not change the tree.
    std::vector<const FolderTree*> stack;
    for (auto it = start.subFolders().rbegin(); it != start.subFolders().rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const FolderTree* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) return;
        for (auto it = node->subFolders().rbegin(); it != node->subFolders().rend(); ++it) stack.push_back(it->get());
    }
}

// Some credential of the node or of a folder below it passes the test.
template <class Test>
bool folderTreeAnyCredential(const FolderTree& start, Test&& test) {
    auto anyIn = [&test](const FolderTree& node) {
        return std::any_of(node.credentials().begin(), node.credentials().end(),
                           [&test](const CredentialElementStatePtr& c) { return test(*c); });
    };
    // The walk below leaves out its start node, so that node's own credentials are tested first.
    if (anyIn(start)) return true;
    bool found = false;
    walkFoldersBelow(start, [&](const FolderTree& node) {
        found = anyIn(node);
        // Returning false at the first hit ends the walk, which also keeps a later folder from
        // overwriting found.
        return !found;
    });
    return found;
}

// A folder cycle is reported once per folder and per run: the tree is rebuilt
// at every keystroke of a search.
void reportFolderCycleOnce(const FolderTree& node) {
    static OncePerRun reported;
    // The zero character keeps the two parts apart: "a1" with "b" and "a" with "1b" would
    // otherwise give the same key. As the name is in the key, a renamed folder counts as a new
    // one.
    if (!reported.firstTime(node.id() + QChar(0) + node.name())) return;
    const QString folder = node.name().isEmpty() ? node.id() : node.name();
    // The exception is only wrapped and handed on, not thrown, so the build that met the cycle
    // goes on.
    reportException(std::make_exception_ptr(FolderCycleException(folder)), QStringLiteral("buildFilteredFolderTree"));
}

// Both counts and the identifier list each walk the whole subtree, so the cost of one row grows
// with what lies below the folder.
std::shared_ptr<const FolderForDisplay> folderTreeDisplayRow(const FolderTree& node) {
    return std::make_shared<const FolderForDisplay>(FolderForDisplay::Fields{
        .id = node.id(),
        .name = node.name(),
        .parentID = node.parentID(),
        .isSharedVault = node.isSharedVault(),
        .elementCount = node.elementCount(),
        .listItemCount = node.listItemCount(),
        .childrenFolderIds = node.allSubFolderIds(),
        .isCyclic = node.isCyclic(),
    });
}

// Every empty folder shares this one row object, so rows for different empty folders cannot be
// told apart by pointer.
const CredentialElementStatePtr& folderTreeEmptyRow() {
    static const CredentialElementStatePtr row = std::make_shared<const EmptyListElementState>();
    return row;
}

// The path to the single credential of a tree: the identifiers of the folders
// leading to it, then its own.
QStringList folderTreeFirstElementPath(const FolderTree& root) {
    // Meant for a tree holding exactly one credential, which the caller checks. For the root above
    // A above B above x the path is A, B, x: the start node is left out. Without any credential no
    // sub-folder qualifies, the loop ends and the path is empty.
    QStringList path;
    const FolderTree* node = &root;
    while (node) {
        if (!node->credentials().empty()) {
            path.append(node->credentials().front()->id());
            break;
        }
        const FolderTree* next = nullptr;
        for (const auto& sub : node->subFolders()) {
            // The count covers the whole subtree, so a folder that holds the credential only
            // further down is still followed.
            if (sub->elementCount() > 0) {
                next = sub.get();
                break;
            }
        }
        if (next) path.append(next->id());
        node = next;
    }
    return path;
}

}  // namespace

// Returns a copy made under the lock, so the caller's string is unaffected by a later
// setRootFolderName().
QString rootFolderName() {
    std::lock_guard lock(folderTreeRootNameMutex());
    return folderTreeRootNameValue();
}

// Trees already built keep the name copied into their root node; the new one shows from the next
// initRoot().
void setRootFolderName(const QString& name) {
    std::lock_guard lock(folderTreeRootNameMutex());
    folderTreeRootNameValue() = name;
}

// ---- nodes -------------------------------------------------------------------

FolderTree::FolderTree(QString id, QString name, QString parentID, bool isSharedVault)
    : m_id(std::move(id)),
      m_name(std::move(name)),
      m_parentID(std::move(parentID)),
      m_isShared(elementid::isShared(m_id)),
      m_isSharedVault(isSharedVault) {}

FolderTree::~FolderTree() {
    // Children are released one by one, so that a deep chain of folders does
    // not recurse through the destructors.
    std::vector<std::unique_ptr<FolderTree>> pending = std::move(m_subFolders);
    // Each node hands its children to the list before it is destroyed, so its own destructor finds
    // nothing left to release and the nesting stays one level deep.
    while (!pending.empty()) {
        std::unique_ptr<FolderTree> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_subFolders) pending.push_back(std::move(child));
        node->m_subFolders.clear();
    }
}

// Copies every node but not the credentials: both trees point to the same credential objects.
// Changing the lists of one tree leaves the other as it was.
std::unique_ptr<FolderTree> FolderTree::clone() const {
    const auto copyNode = [](const FolderTree& from) {
        auto to = std::unique_ptr<FolderTree>(new FolderTree(from.m_id, from.m_name, from.m_parentID,
                                                             from.m_isSharedVault));
        to->m_isShared = from.m_isShared;
        to->m_isCyclic = from.m_isCyclic;
        to->m_credentials = from.m_credentials;
        // The getter is used rather than the field, so a search name not yet computed is worked
        // out now and kept in the source as well as the copy.
        to->m_searchableName = from.searchableName();
        to->m_firstSearchEntry = from.m_firstSearchEntry;
        return to;
    };
    std::unique_ptr<FolderTree> root = copyNode(*this);
    // Only the node that clone() is called on passes on its search keys; copyNode leaves them out
    // for the folders below.
    root->m_searchKeys = m_searchKeys;
    std::vector<std::pair<const FolderTree*, FolderTree*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->m_subFolders.reserve(from->m_subFolders.size());
        for (const auto& sub : from->m_subFolders) {
            to->m_subFolders.push_back(copyNode(*sub));
            // The plain pointer stays valid because the node lives on the heap, owned by its
            // parent's list.
            pending.push_back({sub.get(), to->m_subFolders.back().get()});
        }
    }
    return root;
}

// The root is its own parent: both identifiers are kRoot. Code that climbs through parents
// therefore has to stop at kRoot and cannot wait for an empty parent.
std::unique_ptr<FolderTree> FolderTree::initRoot() {
    return std::unique_ptr<FolderTree>(new FolderTree(elementid::kRoot, rootFolderName(), elementid::kRoot, false));
}

// The node starts without credentials or sub-folders; parentID is only what the folder claims, and
// the build may hang the node elsewhere.
std::unique_ptr<FolderTree> FolderTree::initFolder(const FolderState& folder) {
    return std::unique_ptr<FolderTree>(new FolderTree(folder.id(), folder.name(), folder.parentID(),
                                                      folder.isSharedVault()));
}

// Computed at the first call and kept, although the method is const. The reference points into the
// node and ends with it.
const QString& FolderTree::searchableName() const {
    if (!m_searchableName) m_searchableName = prepareForSearchMatch(m_name);
    return *m_searchableName;
}

// ---- getters -----------------------------------------------------------------

int64_t FolderTree::elementCount() const {
    auto count = static_cast<int64_t>(m_credentials.size());
    walkFoldersBelow(*this, [&count](const FolderTree& node) {
        count += static_cast<int64_t>(node.credentials().size());
        return true;
    });
    return count;
}

// Counts folders as well as credentials, but not this node itself. For a node with 2 credentials
// and one sub-folder of 3, elementCount() gives 5 and this gives 2 + 1 + 3 = 6.
int64_t FolderTree::listItemCount() const {
    auto count = static_cast<int64_t>(m_credentials.size() + m_subFolders.size());
    walkFoldersBelow(*this, [&count](const FolderTree& node) {
        count += static_cast<int64_t>(node.credentials().size() + node.subFolders().size());
        return true;
    });
    return count;
}

QStringList FolderTree::allSubFolderIds() const {
    QStringList ids;
    walkFoldersBelow(*this, [&ids](const FolderTree& node) {
        ids.append(node.id());
        return true;
    });
    return ids;
}

// An element that is not an InternetAccountState fails the cast and counts as having no password.
bool FolderTree::hasAtLeastOnePassword() const {
    return folderTreeAnyCredential(*this, [](const CredentialElementState& c) {
        const auto* account = dynamic_cast<const InternetAccountState*>(&c);
        return account && account->hasPassword();
    });
}

bool FolderTree::hasAtLeastOneTotp() const {
    return folderTreeAnyCredential(*this, [](const CredentialElementState& c) {
        const auto* account = dynamic_cast<const InternetAccountState*>(&c);
        return account && account->totp().has_value();
    });
}

bool FolderTree::hasAtLeastOneSharedElement() const {
    return folderTreeAnyCredential(*this, [](const CredentialElementState& c) { return c.isShared(); });
}

// Not the opposite of hasAtLeastOneSharedElement(): a mixed tree answers true to both, and a tree
// without credentials false to both.
bool FolderTree::hasAtLeastOneNonSharedElement() const {
    return folderTreeAnyCredential(*this, [](const CredentialElementState& c) { return !c.isShared(); });
}

// Looks only below this node, so asking for the node's own identifier gives null, as does an
// unknown one. The result belongs to the tree and must not outlive it.
const FolderTree* FolderTree::getFolder(const QString& id) const {
    const FolderTree* found = nullptr;
    walkFoldersBelow(*this, [&](const FolderTree& node) {
        if (node.id() == id) found = &node;
        return found == nullptr;
    });
    return found;
}

std::vector<CredentialElementStatePtr> FolderTree::allElementsWhere(
    const std::function<bool(const CredentialElementState&)>& test) const {
    std::vector<CredentialElementStatePtr> out;
    auto collect = [&](const FolderTree& node) {
        for (const auto& c : node.credentials())
            if (test(*c)) out.push_back(c);
        return true;
    };
    // This node's credentials come first, then those of the folders below in display order, since
    // walkFoldersBelow() skips the start.
    collect(*this);
    walkFoldersBelow(*this, collect);
    return out;
}

// ---- flat lists --------------------------------------------------------------

std::vector<CredentialElementWithDepthAndFoldState> FolderTree::getFlatListOfFoldersAndItems(
    const QSet<QString>& foldedFolderIds) const {
    std::vector<CredentialElementWithDepthAndFoldState> rows;
    // When one credential is all that is left, for example after a search, the folders leading to
    // it are forced open. With x alone in a folded A, the path is A, x: A gets a row that is not
    // folded, and x follows at depth 1.
    const QStringList forcedPath = elementCount() == 1 ? folderTreeFirstElementPath(*this) : QStringList();
    auto isForced = [&forcedPath](const QString& id) { return !forcedPath.isEmpty() && forcedPath.contains(id); };
    auto appendCredentials = [&](const FolderTree& node, int64_t depth) {
        for (const auto& c : node.credentials()) {
            const bool forced = isForced(c->id());
            rows.push_back({c, depth, !forced, forced});
        }
    };

    appendCredentials(*this, 0);
    struct Frame {
        const FolderTree* node;
        int64_t depth;
    };
    std::vector<Frame> stack;
    // The start node has no row of its own, so its direct folders sit at depth 0, level with its
    // credentials.
    for (auto it = m_subFolders.rbegin(); it != m_subFolders.rend(); ++it) stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const FolderTree& node = *frame.node;
        const bool forced = isForced(node.id());
        // A forced folder ignores the user's fold, otherwise the only credential of the tree would
        // stay hidden.
        const bool folded = !forced && foldedFolderIds.contains(node.id());
        rows.push_back({folderTreeDisplayRow(node), frame.depth, folded, forced});
        // The folder's own row is already out; only its contents are skipped, so a folded empty
        // folder shows no placeholder either.
        if (folded) continue;
        // Credentials get their rows now while sub-folders wait on the stack, so within a folder
        // the credentials come before the sub-folders.
        appendCredentials(node, frame.depth + 1);
        // An empty folder shows one placeholder row (at the top level's depth).
        if (node.credentials().empty() && node.subFolders().empty()) rows.push_back({folderTreeEmptyRow(), 0, false, false});
        for (auto it = node.subFolders().rbegin(); it != node.subFolders().rend(); ++it)
            stack.push_back({it->get(), frame.depth + 1});
    }
    return rows;
}

// Lists folders only, and unlike getFlatListOfFoldersAndItems() includes this node, at the given
// depth. Fold states are not consulted, and rows are added after whatever out already holds.
void FolderTree::reduceToFlatFoldersList(std::vector<CredentialElementWithDepthAndFoldState>& out,
                                         int64_t depth) const {
    struct Frame {
        const FolderTree* node;
        int64_t depth;
    };
    std::vector<Frame> stack{{this, depth}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        out.push_back({folderTreeDisplayRow(*frame.node), frame.depth, false, true});
        const auto& subs = frame.node->subFolders();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back({it->get(), frame.depth + 1});
    }
}

// ---- building ----------------------------------------------------------------

namespace {

// The build's credential filters, without the sharing filters (which judge folders).
bool folderTreeCredentialPasses(const CredentialElementState& element, const CredentialFilter& filter) {
    // Has to give the same verdict as the filters in buildFilteredFolderTree(), because
    // followCredentialChange() uses it to tell which credentials the build put in the tree. A
    // change to one must be made in the other.
    const bool typeFilter = filter.showInternetAccounts || filter.showSecureCodes || filter.showVeryWeakPasswords ||
                            filter.showWeakPasswords;
    if (filter.hideRootElements && element.parentID() == elementid::kRoot) return false;
    const auto* account = dynamic_cast<const InternetAccountState*>(&element);
    const bool isCode = dynamic_cast<const SecureCodeState*>(&element) != nullptr;
    if (typeFilter) {
        if (isCode && !filter.showSecureCodes) return false;
        // Whatever is not a secure code falls under showInternetAccounts, connector accounts
        // included. The strength flags switch the type filter on but admit nothing by themselves:
        // they only narrow the accounts that showInternetAccounts lets in.
        if (!isCode && !filter.showInternetAccounts) return false;
    }
    if (account && (filter.showWeakPasswords || filter.showVeryWeakPasswords)) {
        const auto& strength = account->strength();
        // An account without a computed strength is neither orange nor red, so it drops out as
        // soon as either strength flag is set.
        if (!strength) return false;
        return (strength->aggStrength == AggStrength::orange && filter.showWeakPasswords) ||
               (strength->aggStrength == AggStrength::red && filter.showVeryWeakPasswords);
    }
    return true;
}

}  // namespace

// Applies a change of credentials to a finished tree and returns true when the result matches a
// fresh build. False means the tree has to be rebuilt; by then some of the change may already be
// applied, so the tree must not be used further. The filter has to be the one the tree was built
// with.
bool FolderTree::followCredentialChange(const CredentialFilter& filter,
                                        std::span<const CredentialElementStatePtr> removed,
                                        std::span<const CredentialElementStatePtr> added) {
    // The sharing filters also decide which folders are kept, so a single credential could make a
    // folder appear or vanish, which is not handled here.
    if (filter.showSharedItems || filter.showUnsharedItems) return false;
    if (removed.empty() && added.empty()) return true;
    // Every folder of the tree by identifier, as the build finds a parent.
    QHash<QString, FolderTree*> folders;
    folders.insert(m_id, this);
    std::vector<FolderTree*> pending{this};
    while (!pending.empty()) {
        FolderTree* node = pending.back();
        pending.pop_back();
        for (auto& sub : node->m_subFolders) {
            folders.insert(sub->m_id, sub.get());
            pending.push_back(sub.get());
        }
    }
    // Follows the build's order of choice: the parent, else the vault's root, else the tree's
    // root. A credential whose parent is missing is thus looked for where the build placed it.
    const auto homeOf = [&](const CredentialElementState& element) {
        if (FolderTree* parent = folders.value(element.parentID())) return parent;
        if (FolderTree* vaultRoot = folders.value(elementid::vaultRoot(element.id()))) return vaultRoot;
        return this;
    };
    for (const CredentialElementStatePtr& element : removed) {
        // A credential the filter rejects never entered the tree, so its removal is no mismatch.
        if (!folderTreeCredentialPasses(*element, filter)) continue;
        FolderTree& home = *homeOf(*element);
        // Compares pointers, not contents: the removed entry must be the very object the tree
        // holds. An equal copy is not found and leads to a rebuild.
        const auto it = std::find(home.m_credentials.begin(), home.m_credentials.end(), element);
        if (it == home.m_credentials.end()) return false;
        home.m_credentials.erase(it);
        // The node's list has changed, so its stored search entry no longer applies; nodes that
        // were not touched keep theirs.
        home.m_firstSearchEntry = kNoSearchEntry;
    }
    // Additions come after removals, so that an edited credential listed in both under an
    // unchanged name does not meet its old self as an equal name and force a rebuild.
    for (const CredentialElementStatePtr& element : added) {
        if (!folderTreeCredentialPasses(*element, filter)) continue;
        FolderTree& home = *homeOf(*element);
        const QString key = element->name().toLower();
        // The binary search needs the list sorted by lower-cased name, as the build leaves it.
        // With "Bank" and "Shop" in the list, "mail" stops at "Shop" and is inserted before it.
        const auto at = std::lower_bound(home.m_credentials.begin(), home.m_credentials.end(), key,
                                         [](const CredentialElementStatePtr& c, const QString& k) {
                                             return compareNatural(c->name().toLower(), k) < 0;
                                         });
        // Equal names keep the lists' order, which only the build knows.
        if (at != home.m_credentials.end() && compareNatural((*at)->name().toLower(), key) == 0) return false;
        home.m_credentials.insert(at, element);
        home.m_firstSearchEntry = kNoSearchEntry;
    }
    return true;
}

// Index 0 is the root throughout, and each folder keeps its index in nodes through all the stages.
// Null entries of the lists are skipped. The order of the stages matters: cycles are settled
// before folders are attached, folders are attached before the sharing filter judges them, and
// nodes move only at the end.
std::unique_ptr<FolderTree> buildFilteredFolderTree(const FolderTreeSources& sources) {
    const CredentialFilter& filter = sources.filter;
    const QString& root = elementid::kRoot;

    // Nodes in the order of the folder list, the root first. A later folder
    // with an identifier already met takes the earlier one's place; a folder
    // claiming the root's identifier is ignored (it cannot replace the root).
    std::vector<std::unique_ptr<FolderTree>> nodes;
    nodes.reserve(sources.folders.size() + 1);
    nodes.push_back(FolderTree::initRoot());
    QHash<QString, qsizetype> indexById;
    indexById.reserve(static_cast<qsizetype>(sources.folders.size()) + 1);
    indexById.insert(root, 0);
    for (const FolderStatePtr& folder : sources.folders) {
        if (!folder || folder->id() == root) continue;
        auto node = FolderTree::initFolder(*folder);
        const auto it = indexById.constFind(folder->id());
        if (it != indexById.constEnd()) {
            // The replacement keeps the index of the earlier folder: for A, B and a second A, the
            // nodes are the root, the second A, then B.
            nodes[static_cast<std::size_t>(*it)] = std::move(node);
        } else {
            indexById.insert(folder->id(), static_cast<qsizetype>(nodes.size()));
            nodes.push_back(std::move(node));
        }
    }
    // No node is added after this point, so the lists below that are sized by count stay parallel
    // to nodes.
    const std::size_t count = nodes.size();
    auto indexOf = [&indexById](const QString& id) -> qsizetype {
        const auto it = indexById.constFind(id);
        return it == indexById.constEnd() ? -1 : *it;
    };
    // The node of the element's vault root (never the element itself), else the root.
    auto vaultRootOf = [&](const QString& ownId, qsizetype self) -> std::size_t {
        const qsizetype index = indexOf(elementid::vaultRoot(ownId));
        // A vault root whose own identifier leads back to itself would become its own parent; the
        // test against self sends it to the root instead.
        return index >= 0 && index != self ? static_cast<std::size_t>(index) : 0;
    };
    // The node of the element's parent, else of its vault's root, else the root.
    auto homeOf = [&](const QString& parentID, const QString& ownId, qsizetype self) -> std::size_t {
        const qsizetype index = indexOf(parentID);
        // A folder naming itself as its parent is treated like one whose parent is missing.
        if (index >= 0 && index != self) return static_cast<std::size_t>(index);
        return vaultRootOf(ownId, self);
    };

    // Credentials, each with its lower-cased name for the sort.
    struct Placed {
        QString sortKey;
        CredentialElementStatePtr element;
    };
    std::vector<std::vector<Placed>> placed(count);
    const bool typeFilter = filter.showInternetAccounts || filter.showSecureCodes || filter.showVeryWeakPasswords ||
                            filter.showWeakPasswords;
    const bool strengthFilter = filter.showWeakPasswords || filter.showVeryWeakPasswords;
    auto passesCommonFilters = [&](const CredentialElementState& element) {
        // Judged on the parent the credential names, not on where it ends up: one with a missing
        // parent may hang under the root and still pass.
        if (filter.hideRootElements && element.parentID() == root) return false;
        const bool shared = element.isShared();
        // Each sharing flag drops credentials only while the other is off. With both set every
        // credential passes here, and the folders are judged later.
        if (filter.showSharedItems && !filter.showUnsharedItems && !shared) return false;
        if (filter.showUnsharedItems && !filter.showSharedItems && shared) return false;
        return true;
    };
    auto place = [&](CredentialElementStatePtr element) {
        // A credential is not a node and cannot be its own parent, so -1, which equals no valid
        // index, switches the self test off.
        const std::size_t home = homeOf(element->parentID(), element->id(), -1);
        // The name is read before the pointer is moved away on the next line.
        QString key = element->name().toLower();
        placed[home].push_back({std::move(key), std::move(element)});
    };
    // Connector accounts, secure codes and internet accounts are placed in this order, and the
    // later sort is stable, so credentials with equal names keep it.
    if (!typeFilter || filter.showInternetAccounts) {
        for (const ConnectorAccountStatePtr& account : sources.connectorAccounts)
            if (account && passesCommonFilters(*account)) place(account);
    }
    if (!typeFilter || filter.showSecureCodes) {
        for (const SecureCodeStatePtr& code : sources.secureCodes)
            if (code && passesCommonFilters(*code)) place(code);
    }
    if (!typeFilter || filter.showInternetAccounts) {
        for (const InternetAccountStatePtr& account : sources.internetAccounts) {
            if (!account || !passesCommonFilters(*account)) continue;
            if (strengthFilter) {
                const auto& strength = account->strength();
                if (!strength) continue;
                const bool keep = (strength->aggStrength == AggStrength::orange && filter.showWeakPasswords) ||
                                  (strength->aggStrength == AggStrength::red && filter.showVeryWeakPasswords);
                if (!keep) continue;
            }
            place(account);
        }
    }

    // Cycles: a folder is cyclic when its chain of parents runs into a loop
    // instead of reaching the root or a missing folder. Each chain is walked
    // once; what a walk learns is kept for the folders met on the way.
    enum : std::uint8_t { kUnknown, kVisiting, kAcyclic, kCyclic };
    std::vector<std::uint8_t> cycleState(count, kUnknown);
    // The root counts as settled from the start.
    cycleState[0] = kAcyclic;
    std::vector<std::size_t> path;
    for (std::size_t i = 1; i < count; ++i) {
        if (cycleState[i] != kUnknown) continue;
        path.clear();
        std::size_t current = i;
        std::uint8_t result = kAcyclic;
        while (true) {
            cycleState[current] = kVisiting;
            path.push_back(current);
            const QString& parentID = nodes[current]->parentID();
            if (parentID == root) break;
            const qsizetype parent = indexOf(parentID);
            if (parent < 0) break;
            const std::uint8_t state = cycleState[static_cast<std::size_t>(parent)];
            // Earlier walks have replaced their marks by a result, so kVisiting can only come from
            // the current walk: the chain has met itself. For A in B, B in C and C in B, the walk
            // from A passes B and C and finds B again.
            if (state == kVisiting) {
                result = kCyclic;
                break;
            }
            // An earlier walk already settled this parent, and everything below it shares the
            // outcome.
            if (state != kUnknown) {
                result = state;
                break;
            }
            current = static_cast<std::size_t>(parent);
        }
        // The whole path gets the result, so a folder that merely leads into a loop, like A in
        // that example, is cyclic too.
        for (std::size_t k : path) cycleState[k] = result;
    }

    // Where each folder hangs. A cyclic folder goes to its vault's root, or to
    // the root (a shared vault's root that is itself in a loop goes to the root).
    std::vector<std::size_t> target(count, 0);
    std::vector<bool> flagged(count, false);
    for (std::size_t i = 1; i < count; ++i) {
        const FolderTree& node = *nodes[i];
        const auto self = static_cast<qsizetype>(i);
        if (cycleState[i] == kCyclic) {
            flagged[i] = true;
            target[i] = vaultRootOf(node.id(), self);
        } else {
            // Only an acyclic folder may follow its own parentID; a missing parent sends it to its
            // vault's root, or to the root if there is none.
            target[i] = homeOf(node.parentID(), node.id(), self);
        }
    }
    // Falling back to a vault's root can still close a loop (a shared vault's
    // root below a folder whose parent is missing): such a loop is cut where it
    // closes, and the folder that closed it hangs under the root, flagged.
    {
        enum : std::uint8_t { kOpen, kOnWalk, kReachesRoot };
        std::vector<std::uint8_t> mark(count, kOpen);
        mark[0] = kReachesRoot;
        // Say the shared root S names F as parent, and F, of the same vault, has a missing parent.
        // Then S hangs under F and F falls back to S. Starting from S, the walk reaches F, finds S
        // on the walk and moves F under the root, giving root, F, S. Starting from F it would cut
        // S instead, so the list order decides.
        for (std::size_t i = 1; i < count; ++i) {
            path.clear();
            std::size_t current = i;
            while (mark[current] == kOpen) {
                mark[current] = kOnWalk;
                path.push_back(current);
                const std::size_t next = target[current];
                if (mark[next] == kOnWalk) {
                    target[current] = 0;
                    flagged[current] = true;
                    break;
                }
                current = next;
            }
            // Everything on the path now leads to index 0, so later walks can stop here. After the
            // loop every chain of targets ends at the root.
            for (std::size_t k : path) mark[k] = kReachesRoot;
        }
    }
    // Flags are applied after both stages, so a folder caught by either one is marked and reported
    // in the same place.
    for (std::size_t i = 1; i < count; ++i) {
        if (!flagged[i]) continue;
        nodes[i]->m_isCyclic = true;
        reportFolderCycleOnce(*nodes[i]);
    }

    // Children of each node, in the order of the folder list, and a walk order
    // from the root (parents before children).
    std::vector<std::vector<std::size_t>> children(count);
    for (std::size_t i = 1; i < count; ++i) children[target[i]].push_back(i);
    std::vector<std::size_t> order;
    order.reserve(count);
    order.push_back(0);
    // The list grows while it is read, hence the index instead of iterators. As the targets hold
    // no loops, every node is reached exactly once.
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t child : children[order[k]]) order.push_back(child);

    // Folder sharing filter, judged once every folder is attached: a folder is
    // judged on its own credentials and on the sub-folders that the filter keeps,
    // whatever the order of the folder list.
    std::vector<bool> kept(count, true);
    if (filter.showSharedItems || filter.showUnsharedItems) {
        std::vector<bool> holdsShared(count, false);
        std::vector<bool> holdsNonShared(count, false);
        // Reversing the parents-first order settles each sub-folder before the folder that holds
        // it.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const std::size_t i = *it;
            bool shared = false;
            bool nonShared = false;
            for (const Placed& p : placed[i]) {
                if (p.element->isShared()) shared = true;
                else nonShared = true;
            }
            for (std::size_t child : children[i]) {
                // A dropped sub-folder takes its contents with it, so it cannot justify keeping
                // its parent.
                if (!kept[child]) continue;
                shared = shared || holdsShared[child];
                nonShared = nonShared || holdsNonShared[child];
            }
            holdsShared[i] = shared;
            holdsNonShared[i] = nonShared;
            // The root is never dropped, even when nothing is left in it.
            if (i == 0) continue;
            const bool isShared = nodes[i]->isShared();
            // An empty folder P holding Q, with an unshared credential in Q, stays: Q is kept
            // first and passes its mark up to P. A folder that is itself shared goes, whatever it
            // holds.
            if (filter.showUnsharedItems && (isShared || !nonShared)) kept[i] = false;
            // A shared folder stays even when empty; any other needs a shared credential in it or
            // in a kept sub-folder. With both flags set, a folder has to pass both tests.
            if (filter.showSharedItems && !(isShared || shared)) kept[i] = false;
        }
    }

    // Credentials and sub-folders in natural order of their lower-cased names.
    std::vector<FolderTree*> raw(count);
    // Parents come first in the walk order and take their children out of nodes, so nodes[i] is
    // already null when a kept child's turn comes. These pointers still reach it, because moving a
    // unique_ptr does not move the node.
    for (std::size_t i = 0; i < count; ++i) raw[i] = nodes[i].get();
    std::vector<QString> folderKeys(count);
    // Lower-cased once here rather than at every comparison of the sort. The root's entry stays
    // empty, since it is nobody's child.
    for (std::size_t i = 1; i < count; ++i) folderKeys[i] = raw[i]->name().toLower();
    for (std::size_t i : order) {
        // A dropped folder takes over nothing, so even a kept folder below it stays behind in
        // nodes and is released with it.
        if (!kept[i]) continue;
        FolderTree& node = *raw[i];
        std::vector<Placed>& items = placed[i];
        std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
            return compareNatural(a.sortKey, b.sortKey) < 0;
        });
        node.m_credentials.reserve(items.size());
        for (Placed& p : items) node.m_credentials.push_back(std::move(p.element));

        std::vector<std::size_t>& subs = children[i];
        std::erase_if(subs, [&kept](std::size_t child) { return !kept[child]; });
        // Sorts indexes, not nodes; the stable sort leaves folders with equal names in the order
        // of the folder list.
        std::stable_sort(subs.begin(), subs.end(), [&folderKeys](std::size_t a, std::size_t b) {
            return compareNatural(folderKeys[a], folderKeys[b]) < 0;
        });
        node.m_subFolders.reserve(subs.size());
        // Ownership passes to the parent here, and the entry in nodes is left null.
        for (std::size_t child : subs) node.m_subFolders.push_back(std::move(nodes[child]));
    }
    // What the filter dropped is released with the nodes left in the list.
    return std::move(nodes[0]);
}
