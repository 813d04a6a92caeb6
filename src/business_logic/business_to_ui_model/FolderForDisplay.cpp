/*
 * Extends a folder with display counts and replaces identity by value comparison, so a row rebuilt
 * with the same content equals the earlier one. equals() and hash() cover the same eight fields
 * and have to change together.
 */
#include "business_logic/business_to_ui_model/FolderForDisplay.h"

#include "business_logic/services/foundation/TextForm.h"

#include <QHash>

#include <typeinfo>

// The base takes only its four fields; the moves empty just the strings they name, so the counts
// and the child list are still intact when read afterwards.
FolderForDisplay::FolderForDisplay(Fields fields)
    : FolderState(FolderState::Fields{.id = std::move(fields.id),
                                      .name = std::move(fields.name),
                                      .parentID = std::move(fields.parentID),
                                      .isSharedVault = fields.isSharedVault}),
      m_elementCount(fields.elementCount),
      m_listItemCount(fields.listItemCount),
      m_childrenFolderIds(std::move(fields.childrenFolderIds)),
      m_isCyclic(fields.isCyclic) {}

bool FolderForDisplay::equals(const CredentialElementState& other) const {
    if (this == &other) return true;
    // Makes the cast below valid and keeps the comparison symmetric: a plain FolderState compares
    // by identity and would not return the equality.
    if (typeid(other) != typeid(FolderForDisplay)) return false;
    const auto& o = static_cast<const FolderForDisplay&>(other);
    return name() == o.name() && m_isCyclic == o.m_isCyclic && parentID() == o.parentID() && id() == o.id() &&
           isSharedVault() == o.isSharedVault() && m_elementCount == o.m_elementCount &&
           m_listItemCount == o.m_listItemCount && m_childrenFolderIds == o.m_childrenFolderIds;
}

std::size_t FolderForDisplay::hash() const {
    std::size_t seed = qHashMulti(0, name(), m_isCyclic, parentID(), id(), isSharedVault(), m_elementCount,
                                  m_listItemCount);
    // Each child is mixed into the seed left by the one before, so order counts in the hash as it
    // does in equals(), where ["a", "b"] differs from ["b", "a"].
    for (const QString& child : m_childrenFolderIds) seed = qHashMulti(seed, child);
    return seed;
}

// isCyclic is left out of the text, so two folders differing only in it print alike though they
// are unequal.
QString FolderForDisplay::toString() const {
    return QStringLiteral("FolderForDisplay(id: ") + id() + QStringLiteral(", name: ") + name() +
           QStringLiteral(", parentID: ") + parentID() + QStringLiteral(", isSharedVault: ") +
           textform::of(isSharedVault()) + QStringLiteral(", elementCount: ") + textform::of(m_elementCount) +
           QStringLiteral(", listItemCount: ") + textform::of(m_listItemCount) +
           QStringLiteral(", childrenFolderIds:") + textform::of(m_childrenFolderIds) + u')';
}
