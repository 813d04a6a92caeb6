/*
 * Converts the invitation payload to and from JSON and reads the server's reply to a new
 * invitation. The readers first insist on an object and then take the keys one by one, so the
 * first bad key ends the read with an exception and no partly filled record is returned.
 */
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

Json TrustedContactData::toJson() const {
    Json j = Json::object();
    j["secretKey"] = toStd(secretKey);
    j["name"] = toStd(name);
    j["contactRelationshipID"] = toStd(contactRelationshipID);
    j["serverVaultId"] = nullptr;
    return j;
}

// The secret key is accepted as any text; neither its base64 form nor its length is checked here.
TrustedContactData TrustedContactData::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    TrustedContactData d;
    d.secretKey = jsonread::requiredString(o, "secretKey");
    d.name = jsonread::requiredString(o, "name");
    d.contactRelationshipID = jsonread::requiredString(o, "contactRelationshipID");
    d.serverVaultID = jsonread::optionalString(o, "serverVaultID");
    return d;
}

QString TrustedContactData::toString() const {
    return TextForm(QStringLiteral("TrustedContactData"))
        .secret("secretKey")
        .field("name", name)
        .field("contactRelationshipID", contactRelationshipID)
        .field("serverVaultID", serverVaultID)
        .str();
}

TrustedContactInvitationResponse TrustedContactInvitationResponse::fromMap(const Json& map) {
    const Json& o = jsonread::object(map);
    TrustedContactInvitationResponse r;
    r.invitationId = jsonread::requiredString(o, "invitationId");
    // Unlike the identifier, this goes through the date reader, so both keys must be present and
    // usable for a response to exist.
    r.expirationDate = jsonread::requiredDate(o, "expirationDate");
    return r;
}
