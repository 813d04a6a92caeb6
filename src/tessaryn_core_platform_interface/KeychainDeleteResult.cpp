/*
 * Builds the text of a keychain deletion's outcome from the text forms of its two members.
 */
#include "tessaryn_core_platform_interface/KeychainDeleteResult.h"

#include "business_logic/services/foundation/TextForm.h"

QString KeychainDeleteResult::toString() const {
    return QStringLiteral("{success: ") + textform::of(success) + QStringLiteral(", error: ") + textform::of(error) +
           QStringLiteral(" }");
}
