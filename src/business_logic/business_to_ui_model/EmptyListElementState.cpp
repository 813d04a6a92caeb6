/*
 * Gives the placeholder value semantics in place of the inherited identity, so separately created
 * placeholders count as the same row.
 */
#include "business_logic/business_to_ui_model/EmptyListElementState.h"

#include <QHash>

#include <typeinfo>

namespace {
const QString kEmpty = QStringLiteral("__empty__");
}

EmptyListElementState::EmptyListElementState() : CredentialElementState(kEmpty, kEmpty, kEmpty, false) {}

bool EmptyListElementState::equals(const CredentialElementState& other) const {
    // typeid yields the dynamic type, so a real element, even one with the same strings, or a
    // derived class is never equal to a placeholder.
    if (typeid(other) != typeid(EmptyListElementState)) return false;
    return parentID() == other.parentID() && name() == other.name() && id() == other.id() &&
           isOneElementSharedVault() == other.isOneElementSharedVault();
}

std::size_t EmptyListElementState::hash() const {
    // Uses the same four values as equals() and must stay in step with it.
    return qHashMulti(0, parentID(), name(), id(), isOneElementSharedVault());
}

QString EmptyListElementState::toString() const { return QStringLiteral("EmptyListElementState"); }
