/*
 * Works out which folders may be shared and which may not receive a set of moved elements. The
 * rules are free functions over a folder tree, folder rows and a level lookup, so they depend only
 * on their arguments. The two QObject hooks feed them the current observable state: each computes
 * its value once when built, then again from its subscription, and emits changed() only when the
 * result differs. FolderCandidates serves a single computation, holding the row ids and
 * remembering the access levels already looked up.
 */
#include "business_logic/stories/items/FolderPickerHooks.h"

#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/folder_tree/FolderTree.h"
#include "business_logic/stories/items/CredentialOperations.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <QHash>

#include <utility>

bool canShareFolder(const FolderForDisplay& folder, const FolderTree* filteredTree) {
    // A shared id settles the answer without the tree. The tree matters only for a personal
    // folder, which is refused when something shared lies inside it.
    if (elementid::isShared(folder.id())) return false;
    const FolderTree* node = filteredTree ? filteredTree->getFolder(folder.id()) : nullptr;
    if (!node) return true;
    return !node->hasAtLeastOneSharedElement();
}

namespace {

// The rows' folder ids, each with its level asked once.
class FolderCandidates {
public:
    // Rows without an element are skipped, so ids() can be shorter than rows.
    FolderCandidates(const std::vector<CredentialElementWithDepthAndFoldState>& rows, const AccessLevelOf& levelOf)
        : m_levelOf(levelOf) {
        m_ids.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto& row : rows) {
            if (row.element) m_ids << row.element->id();
        }
    }
    const QStringList& ids() const { return m_ids; }
    // Accepts any id, including that of a moved element that is not among the rows. Without a
    // lookup function the level is BlindAccess, the answer that opens nothing.
    AccessLevel level(const QString& id) {
        const auto found = m_levels.constFind(id);
        if (found != m_levels.constEnd()) return *found;
        const AccessLevel level = m_levelOf ? m_levelOf(id) : BlindAccess;
        m_levels.insert(id, level);
        return level;
    }
    void addShared(QSet<QString>& out) const {
        for (const QString& id : m_ids) {
            if (elementid::isShared(id)) out.insert(id);
        }
    }
    void addSharedNotWritable(QSet<QString>& out) {
        for (const QString& id : m_ids) {
            if (elementid::isShared(id) && !level(id).canUpdateSecrets()) out.insert(id);
        }
    }

private:
    // A reference, not a copy: the function passed to the constructor must outlive this object. It
    // does in unusableFoldersForPicker, where both last for the whole call.
    const AccessLevelOf& m_levelOf;
    QStringList m_ids;
    QHash<QString, AccessLevel> m_levels;
};

}  // namespace

// The set only grows, so a folder refused for one element stays refused for the whole selection,
// and the order of the elements does not change the result.
QSet<QString> unusableFoldersForPicker(const std::vector<CredentialElementStatePtr>& elements,
                                       const std::vector<CredentialElementWithDepthAndFoldState>& folderRows,
                                       const FolderTree* filteredTree, const AccessLevelOf& levelOf) {
    FolderCandidates candidates(folderRows, levelOf);
    QSet<QString> unusable;
    for (const CredentialElementStatePtr& element : elements) {
        if (!element) continue;
        const QString& id = element->id();
        // These exclusions hold whatever the access level, so they come before the branches that
        // end with continue. They can add ids that are in no row, such as that of an element that
        // is not a folder.
        unusable.insert(id);
        unusable.insert(element->parentID());
        const auto* folder = dynamic_cast<const FolderForDisplay*>(element.get());
        if (folder) {
            for (const QString& child : folder->childrenFolderIds()) unusable.insert(child);
        }
        // Must come before the test on the element's own id: a shared vault is barred from every
        // shared folder even for its owner, who would otherwise be offered the writable ones.
        if (element->isOneElementSharedVault() || (folder && folder->isSharedVault())) {
            // A shared vault never goes into a shared vault.
            candidates.addShared(unusable);
            continue;
        }
        if (elementid::isShared(id)) {
            const AccessLevel level = candidates.level(id);
            if (level == OwnerAccess) {
                candidates.addSharedNotWritable(unusable);
            } else if (level == EditorAccess) {
                // An editor may rearrange but not take out. For an element of shared vault S,
                // folders of S stay usable, while those of another shared vault T and all personal
                // folders are refused.
                const QString own = elementid::parentSharedVaultID(id);
                for (const QString& candidate : candidates.ids()) {
                    if (!elementid::isShared(candidate) || elementid::parentSharedVaultID(candidate) != own) {
                        unusable.insert(candidate);
                    }
                }
            } else {
                for (const QString& candidate : candidates.ids()) unusable.insert(candidate);
            }
            continue;
        }
        // Reached only by elements of the personal part of the vault. One without a node in the
        // tree falls to the second branch, where writable shared folders stay available.
        const FolderTree* node = filteredTree ? filteredTree->getFolder(id) : nullptr;
        if (node && node->hasAtLeastOneSharedElement()) {
            candidates.addShared(unusable);
        } else {
            candidates.addSharedNotWritable(unusable);
        }
    }
    return unusable;
}

// The value is set before subscribing, so value() is right as soon as the hook exists and no
// signal is needed for it. A null folder gives false.
UseCanShareFolder::UseCanShareFolder(std::shared_ptr<const FolderForDisplay> folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {
    m_value = m_folder && canShareFolder(*m_folder, filteredCredentials().value().get());
    m_subscription = filteredCredentials().subscribe([this](const FolderTreePtr&) { refresh(); });
}

void UseCanShareFolder::refresh() {
    const bool value = m_folder && canShareFolder(*m_folder, filteredCredentials().value().get());
    if (value == m_value) return;
    m_value = value;
    emit changed();
}

namespace {

// rows and tree are kept in locals so that the data they point to stays alive during the
// computation. The static empty list stands in when there are no rows yet and lets the argument
// bind without a copy.
QSet<QString> currentUnusableFolders(const std::vector<CredentialElementStatePtr>& elements) {
    const FolderRowList rows = flatFolderListState().value();
    const FolderTreePtr tree = filteredCredentials().value();
    static const std::vector<CredentialElementWithDepthAndFoldState> none;
    return unusableFoldersForPicker(elements, rows ? *rows : none, tree.get(),
                                    [](const QString& id) { return useAccessLevel(id); });
}

}  // namespace

// m_value is computed from m_elements, not from the moved parameter. This relies on m_elements
// being declared first in the class, since members are initialised in declaration order.
UseUnusableFoldersForPicker::UseUnusableFoldersForPicker(std::vector<CredentialElementStatePtr> elements,
                                                         QObject* parent)
    : QObject(parent), m_elements(std::move(elements)), m_value(currentUnusableFolders(m_elements)) {
    // A new folder list is what triggers the computation; the filtered tree and the access levels
    // are read afresh each time it runs.
    m_subscription = flatFolderListState().subscribe([this](const FolderRowList&) { refresh(); });
}

void UseUnusableFoldersForPicker::refresh() {
    QSet<QString> value = currentUnusableFolders(m_elements);
    if (value == m_value) return;
    m_value = std::move(value);
    emit changed();
}
