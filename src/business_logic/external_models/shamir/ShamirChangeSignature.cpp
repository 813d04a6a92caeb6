/*
 * Reads, writes and prints one shareholder's answer to a change. Reading keeps the date twice, as
 * an instant and as text, while writing uses the instant alone.
 */
#include "business_logic/external_models/shamir/ShamirChangeSignature.h"

#include "business_logic/external_models/shamir/ShamirConfigFootprint.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirChangeSignature ShamirChangeSignature::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirChangeSignature");
    ShamirChangeSignature s;
    s.holderVaultId = jsonread::requiredStrictInt(obj, "holderVaultId");
    s.signedAt = jsonread::requiredDate(obj, "signedAt");
    // The same key is read again as text because formatting signedAt anew might not give back the
    // same characters, and the signature covers those.
    s.signedAtText = jsonread::requiredString(obj, "signedAt");
    s.approved = jsonread::requiredBool(obj, "approved");
    s.signature = jsonread::requiredString(obj, "signature");
    return s;
}

Json ShamirChangeSignature::toMap() const {
    Json out = Json::object();
    out["holderVaultId"] = holderVaultId;
    // signedAtText is not written, so the received spelling cannot be recovered from this map.
    out["signedAt"] = shamirDateToJson(signedAt);
    out["approved"] = approved;
    out["signature"] = toStd(signature);
    return out;
}

QString ShamirChangeSignature::toString() const {
    return TextForm(QStringLiteral("ShamirChangeSignature"))
        .field("holderVaultId", holderVaultId)
        .field("signedAt", signedAt)
        .field("approved", approved)
        .field("signature", signature)
        .str();
}
