/*
 * Carries typed pieces of user data between JSON and the program, and renders them for logs and
 * for the user. An account's reader passes each list entry to the single-field reader, which
 * interprets the type and key but keeps the value as opaque JSON. Only displayValue looks inside
 * that value.
 */
#include "business_logic/external_models/connector/SharedFieldStructure.h"

#include "business_logic/services/BoundedExternalText.h"
#include "business_logic/services/foundation/TextForm.h"

SharedFieldStructure SharedFieldStructure::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "SharedFieldStructure");
    SharedFieldStructure s;
    s.type = fieldFromString(jsonread::requiredString(obj, "type"));
    s.key = jsonread::requiredString(obj, "key");
    const auto it = obj.find("value");
    // An absent value is stored as JSON null, so toMap writes "value": null for it and the two
    // cases can't be told apart afterwards.
    s.value = OpaqueJson(it == obj.end() ? Json() : *it);
    return s;
}

Json SharedFieldStructure::toMap() const {
    Json out = Json::object();
    out["type"] = toStd(fieldName(type));
    out["key"] = toStd(key);
    out["value"] = value.json();
    return out;
}

QString SharedFieldStructure::toString() const {
    return TextForm(QStringLiteral("SharedFieldStructure"))
        .raw("type", ::toString(type))
        .field("key", key)
        .secret("value")
        .str();
}

// The cases run from specific to general. An email object whose "address" is missing or not a text
// falls through to the compact JSON form, and a number such as 42 shows as "42".
QString SharedFieldStructure::displayValue() const {
    const Json& v = value.json();
    if (v.is_string()) return boundedExternalText(toQString(v.get<std::string>()));
    if (type == RequestableField::email && v.is_object()) {
        const auto it = v.find("address");
        if (it != v.end() && it->is_string()) return boundedExternalText(toQString(it->get<std::string>()));
    }
    // Without this check a null would reach the JSON form and show as the word "null".
    if (v.is_null()) return QString();
    return boundedExternalText(toQString(compactJson(v)));
}

ImportedAccountData ImportedAccountData::fromJson(std::string_view body) { return fromMap(parseJson(body)); }

ImportedAccountData ImportedAccountData::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ImportedAccountData");
    ImportedAccountData d;
    d.userId = jsonread::requiredString(obj, "userId");
    // When there is no array to read, userData stays empty and the account is still accepted.
    if (const Json* data = jsonread::optionalArray(obj, "userData")) {
        d.userData.reserve(data->size());
        for (const Json& f : *data) d.userData.push_back(SharedFieldStructure::fromMap(jsonread::object(f, "userData")));
    }
    return d;
}

QString ImportedAccountData::toString() const {
    QStringList data;
    for (const auto& f : userData) data.append(f.toString());
    return TextForm(QStringLiteral("ImportedAccountData"))
        .field("userId", userId)
        .raw("userData", QLatin1Char('[') + data.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}
