/*
 * Converts a configuration change between JSON and its two footprints, leaving the fields
 * themselves to ShamirConfigFootprint. The written map is not in the form fromMap reads, since the
 * footprints' dates go out as integers.
 */
#include "business_logic/external_models/shamir/ShamirChange.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirChange ShamirChange::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirChange");
    ShamirChange change;
    // A null pointer leaves the optional empty, which marks the first configuration of a chain.
    if (const Json* previous = jsonread::optionalObject(obj, "previousShamirConfig"))
        change.previousShamirConfig = ShamirConfigFootprint::fromMap(*previous);
    change.thisShamirConfig = ShamirConfigFootprint::fromMap(jsonread::requiredObject(obj, "thisShamirConfig"));
    return change;
}

Json ShamirChange::toMap() const {
    Json out = Json::object();
    // The key is written even without a previous footprint, with JSON null as its value.
    out["previousShamirConfig"] = previousShamirConfig ? previousShamirConfig->toMap() : Json();
    out["thisShamirConfig"] = thisShamirConfig.toMap();
    return out;
}

QString ShamirChange::toString() const {
    return TextForm(QStringLiteral("ShamirChange"))
        .raw("previousShamirConfig", previousShamirConfig ? previousShamirConfig->toString() : QStringLiteral("null"))
        .raw("thisShamirConfig", thisShamirConfig.toString())
        .str();
}
