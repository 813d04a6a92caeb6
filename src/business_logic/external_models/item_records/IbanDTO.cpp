/*
 * Converts bank details between JSON and the record, and builds a text form without the account
 * number. All five texts are required, but their content is not checked here: an IBAN is neither
 * validated nor normalised.
 */
#include "business_logic/external_models/item_records/IbanDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

IbanDTO IbanDTO::fromJson(const Json& json) {
    const Json& o = object(json, "IbanDTO");
    IbanDTO r;
    r.id = requiredString(o, "id");
    r.ibanTitle = requiredString(o, "ibanTitle");
    r.ibanNumber = requiredString(o, "ibanNumber");
    r.bic = requiredString(o, "bic");
    r.holderName = requiredString(o, "holderName");
    return r;
}

Json IbanDTO::toJson() const {
    Json j = itemrecord::objectWithCapacity(5);
    j["id"] = itemrecord::text(id);
    j["ibanTitle"] = itemrecord::text(ibanTitle);
    j["ibanNumber"] = itemrecord::text(ibanNumber);
    j["bic"] = itemrecord::text(bic);
    j["holderName"] = itemrecord::text(holderName);
    return j;
}

QString IbanDTO::toString() const {
    // Only the name of ibanNumber is handed over, never its value; the other fields are shown.
    return TextForm(QStringLiteral("IbanDTO"))
        .field("id", id)
        .field("ibanTitle", ibanTitle)
        .secret("ibanNumber")
        .field("bic", bic)
        .field("holderName", holderName)
        .str();
}
