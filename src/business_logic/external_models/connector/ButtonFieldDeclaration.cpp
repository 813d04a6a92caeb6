/*
 * Reads a partner button's configuration from JSON into typed values and prints them. The text is
 * parsed, the top object is checked, and each entry of the field list then goes through the
 * declaration's own reader. An exception from one entry ends the whole read, so a partly filled
 * configuration is not returned.
 */
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"

#include "business_logic/services/foundation/TextForm.h"

ButtonFieldDeclaration ButtonFieldDeclaration::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "ButtonFieldDeclaration");
    ButtonFieldDeclaration d;
    d.type = fieldFromString(jsonread::requiredString(obj, "type"));
    d.key = jsonread::requiredString(obj, "key");
    // Kept as an optional so that an unset flag stays distinct from false; toJson writes the unset
    // state as an explicit null.
    d.mandatory = jsonread::optionalBool(obj, "mandatory");
    return d;
}

Json ButtonFieldDeclaration::toJson() const {
    Json out = Json::object();
    out["type"] = toStd(fieldName(type));
    out["key"] = toStd(key);
    out["mandatory"] = mandatory ? Json(*mandatory) : Json();
    return out;
}

QString ButtonFieldDeclaration::toString() const {
    // The leading :: is needed because the member toString hides the free function that prints the
    // enum.
    return TextForm(QStringLiteral("ButtonFieldDeclaration"))
        .raw("type", ::toString(type))
        .field("key", key)
        .field("mandatory", mandatory)
        .str();
}

ButtonConfig ButtonConfig::fromJson(std::string_view body) { return fromMap(parseJson(body)); }

ButtonConfig ButtonConfig::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ButtonConfig");
    ButtonConfig c;
    const Json& fields = jsonread::requiredArray(obj, "fields");
    c.fields.reserve(fields.size());
    // Each element has to be an object itself, and the array's order is kept.
    for (const Json& f : fields) c.fields.push_back(ButtonFieldDeclaration::fromJson(jsonread::object(f, "fields")));
    c.generalConfigVersion = jsonread::requiredString(obj, "generalConfigVersion");
    c.forceFormDisplay = jsonread::optionalBool(obj, "forceFormDisplay");
    c.disableAccountCreation = jsonread::optionalBool(obj, "disableAccountCreation");
    return c;
}

QString ButtonConfig::toString() const {
    QStringList fieldTexts;
    for (const auto& f : fields) fieldTexts.append(f.toString());
    return TextForm(QStringLiteral("ButtonConfig"))
        .raw("fields", QLatin1Char('[') + fieldTexts.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .field("generalConfigVersion", generalConfigVersion)
        .field("forceFormDisplay", forceFormDisplay)
        .field("disableAccountCreation", disableAccountCreation)
        .str();
}
