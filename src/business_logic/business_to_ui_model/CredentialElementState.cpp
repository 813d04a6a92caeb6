/*
 * Implements what the element kinds share: identity fields fixed at construction, a search key
 * computed from the name, and default hash and text forms that a kind may override.
 */
#include "business_logic/business_to_ui_model/CredentialElementState.h"

#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <functional>

CredentialElementState::CredentialElementState(QString id, QString name, QString parentID,
                                               bool isOneElementSharedVault)
    : m_id(std::move(id)),
      m_name(std::move(name)),
      m_parentID(std::move(parentID)),
      m_isOneElementSharedVault(isOneElementSharedVault) {}

bool CredentialElementState::isShared() const { return elementid::isShared(m_id); }

const QString& CredentialElementState::searchableName() const {
    return m_searchableName.get([this] { return prepareForSearchMatch(m_name); });
}

// Hashes the object's address to match the identity comparison of the default equals(). A kind
// that compares by value must override both, or equal elements would hash differently.
std::size_t CredentialElementState::hash() const { return std::hash<const void*>{}(this); }

// The shared flag printed here is derived from the identifier; isOneElementSharedVault does not
// appear.
QString CredentialElementState::toString() const {
    return QStringLiteral("CredentialElement{name: ") + m_name + QStringLiteral(", id: ") + m_id +
           QStringLiteral(", parentID: ") + m_parentID + QStringLiteral(", isShared: ") + textform::of(isShared()) +
           u'}';
}
