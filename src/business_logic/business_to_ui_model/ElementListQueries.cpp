/*
 * Answers two questions about flat element lists whose tree exists only through parent
 * identifiers: which elements sit directly in a folder, and whether a shared folder lies anywhere
 * below one. The first is a linear filter, written once as a template for the four element kinds.
 * The second indexes the folders by parent, then walks down with an explicit stack and a set of
 * visited identifiers.
 */
#include "business_logic/business_to_ui_model/ElementListQueries.h"

#include <QHash>

namespace {

// Looks one level down only. The result shares the elements with the list, and no entry may be
// null.
template <class Ptr>
std::vector<Ptr> elementsUnder(const std::vector<Ptr>& list, const QString& parentID) {
    std::vector<Ptr> out;
    for (const Ptr& element : list)
        if (element->parentID() == parentID) out.push_back(element);
    return out;
}

}  // namespace

std::vector<FolderStatePtr> elementsWithParentID(const std::vector<FolderStatePtr>& list, const QString& parentID) {
    return elementsUnder(list, parentID);
}

std::vector<SecureCodeStatePtr> elementsWithParentID(const std::vector<SecureCodeStatePtr>& list,
                                                     const QString& parentID) {
    return elementsUnder(list, parentID);
}

std::vector<ConnectorAccountStatePtr> elementsWithParentID(const std::vector<ConnectorAccountStatePtr>& list,
                                                           const QString& parentID) {
    return elementsUnder(list, parentID);
}

std::vector<InternetAccountStatePtr> elementsWithParentID(const std::vector<InternetAccountStatePtr>& list,
                                                          const QString& parentID) {
    return elementsUnder(list, parentID);
}

bool hasSharedVaultChild(const std::vector<FolderStatePtr>& folders, const QString& folderId,
                         QSet<QString>* alreadyCheckedFolders) {
    QSet<QString> ownSet;
    // With a caller's set, the walk writes into it directly, so later calls given the same set
    // skip what this one explored.
    QSet<QString>& checked = alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet;

    // Children of every folder, in list order.
    QHash<QString, std::vector<const FolderState*>> children;
    // Indexing first replaces a scan of the whole list for each folder by one lookup. The raw
    // pointers stay valid because the list owns the folders throughout the call.
    children.reserve(static_cast<qsizetype>(folders.size()));
    for (const FolderStatePtr& f : folders) children[f->parentID()].push_back(f.get());
    // A lasting empty vector, since the frames keep the address of what the lambda returns for a
    // folder without children.
    static const std::vector<const FolderState*> kNone;
    const auto childrenOfFolder = [&](const QString& id) -> const std::vector<const FolderState*>& {
        const auto it = children.constFind(id);
        return it == children.constEnd() ? kNone : it.value();
    };

    // Depth first, in the order the folders are listed: each frame is a folder
    // being explored and the position of its next child to look at.
    struct Frame {
        // Points into the index, which must therefore not be modified once the walk has begun.
        const std::vector<const FolderState*>* children;
        std::size_t next;
    };
    // The start folder is marked but not itself tested for being shared. If A and B are each
    // other's parent, a walk from A pushes B, skips A as already checked, and ends with false.
    checked.insert(folderId);
    std::vector<Frame> stack{{&childrenOfFolder(folderId), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->size()) {
            stack.pop_back();
            continue;
        }
        // The position advances before the push below, which may reallocate the stack and leave
        // top dangling.
        const FolderState* child = (*top.children)[top.next++];
        // The set is consulted before isShared(), so a folder already in it is skipped even when
        // shared. A shared folder found here ends the walk without being added to the set.
        if (checked.contains(child->id())) continue;
        if (child->isShared()) return true;
        checked.insert(child->id());
        stack.push_back({&childrenOfFolder(child->id()), 0});
    }
    return false;
}
