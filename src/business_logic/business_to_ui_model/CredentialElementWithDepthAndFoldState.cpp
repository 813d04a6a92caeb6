/*
 * Gives tree rows value equality, a hash and a text form by combining the fold fields with the
 * element's own virtual equals(), hash() and toString(). A null element is accepted by all three.
 */
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"

#include "business_logic/services/foundation/TextForm.h"

#include <QHash>

bool CredentialElementWithDepthAndFoldState::operator==(const CredentialElementWithDepthAndFoldState& other) const {
    // The pointer test settles the same object and two nulls; equals() runs only when both
    // elements exist, so null against a folder is simply unequal.
    const bool sameElement =
        element == other.element || (element && other.element && element->equals(*other.element));
    return sameElement && depth == other.depth && isFolded == other.isFolded &&
           isForcedUnfolded == other.isForcedUnfolded;
}

std::size_t CredentialElementWithDepthAndFoldState::hash() const {
    // Covers the same four fields as operator==. A field added to only one of the two could break
    // the rule that equal rows hash alike.
    return qHashMulti(0, element ? element->hash() : std::size_t{0}, depth, isFolded, isForcedUnfolded);
}

QString CredentialElementWithDepthAndFoldState::toString() const {
    return QStringLiteral("CredentialElementWithDepthAndFoldState{element: ") +
           (element ? element->toString() : QStringLiteral("null")) + QStringLiteral(", depth: ") +
           textform::of(depth) + QStringLiteral(", isFolded: ") + textform::of(isFolded) +
           QStringLiteral(", isForcedUnfolded: ") + textform::of(isForcedUnfolded) + u'}';
}
