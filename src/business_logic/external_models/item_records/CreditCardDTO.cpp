/*
 * Converts a payment card between JSON and the record, and builds a text form that withholds card
 * number and verification code. Every key is required except "cvv", which may be unset. The
 * remaining fields appear readable in the text form, so a new sensitive field must be added
 * through secret, not field.
 */
#include "business_logic/external_models/item_records/CreditCardDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

CreditCardDTO CreditCardDTO::fromJson(const Json& json) {
    const Json& o = object(json, "CreditCardDTO");
    CreditCardDTO r;
    r.id = requiredString(o, "id");
    r.cardTitle = requiredString(o, "cardTitle");
    r.cardNumber = requiredString(o, "cardNumber");
    r.nameOnCard = requiredString(o, "nameOnCard");
    // The expiry date is held as a date value, not as the text received, and is formatted anew in
    // toJson.
    r.expiryDate = requiredDate(o, "expiryDate");
    r.postalCode = requiredString(o, "postalCode");
    r.cvv = optionalString(o, "cvv");
    return r;
}

Json CreditCardDTO::toJson() const {
    // The capacity matches the seven members written below.
    Json j = itemrecord::objectWithCapacity(7);
    j["id"] = itemrecord::text(id);
    j["cardTitle"] = itemrecord::text(cardTitle);
    j["cardNumber"] = itemrecord::text(cardNumber);
    j["nameOnCard"] = itemrecord::text(nameOnCard);
    j["expiryDate"] = itemrecord::date(expiryDate);
    j["postalCode"] = itemrecord::text(postalCode);
    j["cvv"] = itemrecord::optionalText(cvv);
    return j;
}

QString CreditCardDTO::toString() const {
    return TextForm(QStringLiteral("CreditCardDTO"))
        .field("id", id)
        .field("cardTitle", cardTitle)
        .secret("cardNumber")
        .field("nameOnCard", nameOnCard)
        .field("expiryDate", expiryDate)
        .field("postalCode", postalCode)
        .secret("cvv", cvv)
        .str();
}
