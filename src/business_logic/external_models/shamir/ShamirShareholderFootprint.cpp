/*
 * Converts a shareholder footprint to and from its JSON object and writes its log text. Both
 * directions use the same four keys, so what toMap writes can be read back by fromMap.
 */
#include "business_logic/external_models/shamir/ShamirShareholderFootprint.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirShareholderFootprint ShamirShareholderFootprint::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirShareholderFootprint");
    // The values fill the members by position, in their order of declaration. The two texts are
    // neighbours of one type, so swapping them here or in the struct would still compile.
    return {jsonread::requiredStrictInt(obj, "vaultId"), jsonread::requiredString(obj, "vaultBankPublicId"),
            jsonread::requiredString(obj, "vaultSigningPubKey"), jsonread::requiredStrictInt(obj, "nbShares")};
}

Json ShamirShareholderFootprint::toMap() const {
    Json out = Json::object();
    out["vaultId"] = vaultId;
    out["vaultBankPublicId"] = toStd(vaultBankPublicId);
    out["vaultSigningPubKey"] = toStd(vaultSigningPubKey);
    out["nbShares"] = nbShares;
    return out;
}

QString ShamirShareholderFootprint::toString() const {
    return TextForm(QStringLiteral("ShamirShareholderFootprint"))
        .field("vaultId", vaultId)
        .field("vaultBankPublicId", vaultBankPublicId)
        .field("vaultSigningPubKey", vaultSigningPubKey)
        .field("nbShares", nbShares)
        .str();
}
