/*
 * Converts one holder of a configuration to and from JSON and prints it. Reading and writing use
 * the same four keys, so a written holder can be read back.
 */
#include "business_logic/external_models/shamir/ShamirHolderForEndUser.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirHolderForEndUser ShamirHolderForEndUser::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirHolderForEndUser");
    // Values fill the members by position, and both keys are texts: swapping them would compile,
    // yet isSelfMatching would then compare the wrong key with the signed description.
    return {jsonread::requiredStrictInt(obj, "id"), jsonread::requiredString(obj, "sharingPublicKey"),
            jsonread::requiredString(obj, "signingPublicKey"), jsonread::requiredStrictInt(obj, "nbShares")};
}

Json ShamirHolderForEndUser::toMap() const {
    Json out = Json::object();
    out["id"] = id;
    out["sharingPublicKey"] = toStd(sharingPublicKey);
    out["signingPublicKey"] = toStd(signingPublicKey);
    out["nbShares"] = nbShares;
    return out;
}

QString ShamirHolderForEndUser::toString() const {
    return TextForm(QStringLiteral("ShamirHolderForEndUser"))
        .field("id", id)
        .field("sharingPublicKey", sharingPublicKey)
        .field("signingPublicKey", signingPublicKey)
        .field("nbShares", nbShares)
        .str();
}
