/*
 * Writes and reads the JSON object that holds a partner field's e-mail. The two readers share the
 * type check and differ in how they treat a damaged value.
 */
#include "business_logic/services/connector/SharedFieldStructureX.h"

#include "business_logic/services/foundation/JsonRead.h"

NotAnEmailFieldError::NotAnEmailFieldError(RequestableField type)
    : std::logic_error((QStringLiteral("Cannot extract email on field of type ") + toString(type)).toStdString()) {}

namespace SharedFieldStructureX {

Json generateEmailValue(const QString& email) {
    Json value = Json::object();
    value["address"] = email.toStdString();
    return value;
}

QString extractEmail(const SharedFieldStructure& field) {
    if (field.type != RequestableField::email) throw NotAnEmailFieldError(field.type);
    return jsonread::requiredString(jsonread::object(field.value.json(), "value"), "address");
}

QString extractEmailOrEmpty(const SharedFieldStructure& field) {
    // A wrong type still throws here, since tolerance covers the value and not a caller's mistake.
    if (field.type != RequestableField::email) throw NotAnEmailFieldError(field.type);
    const Json& value = field.value.json();
    if (!value.is_object()) return {};
    const Json* address = jsonread::member(value, "address");
    // A missing "address" and one that is not text, such as a number, both end as an empty string.
    return address && address->is_string() ? toQString(address->get<std::string>()) : QString();
}

}  // namespace SharedFieldStructureX
