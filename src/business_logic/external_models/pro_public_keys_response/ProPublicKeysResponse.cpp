/*
 * Reads the two key-match answers, treating a missing one as no match.
 */
#include "business_logic/external_models/pro_public_keys_response/ProPublicKeysResponse.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ProPublicKeysResponse ProPublicKeysResponse::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ProPublicKeysResponse");
    // The values fill the fields by position, and both are bool, so swapping these lines or the
    // declarations would still compile and exchange the answers.
    return {jsonread::optionalBool(obj, "matchesSharingPublicKey").value_or(false),
            jsonread::optionalBool(obj, "matchesSigningPublicKey").value_or(false)};
}

QString ProPublicKeysResponse::toString() const {
    return TextForm(QStringLiteral("ProPublicKeysResponse"))
        .field("matchesSharingPublicKey", matchesSharingPublicKey)
        .field("matchesSigningPublicKey", matchesSigningPublicKey)
        .str();
}
