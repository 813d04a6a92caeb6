/*
 * Decodes the reply of an event fetch from JSON text down to typed events. Control runs from
 * fromJson through the response's fromMap to one ServerEventResponse::fromMap per array element,
 * and a reader that throws at any level abandons the whole reply, so no partly filled response is
 * returned. The encrypted payloads are carried on as text, without being decrypted here.
 */
#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QStringList>

std::vector<int64_t> readIntegerArray(const Json& object, std::string_view key) {
    const Json& array = jsonread::requiredArray(object, key);
    std::vector<int64_t> values;
    values.reserve(array.size());
    // The check of each element is given the array's key, as the elements have none of their own.
    for (const Json& v : array) values.push_back(jsonread::asStrictInt(v, key));
    return values;
}

ServerEventResponse ServerEventResponse::fromMap(const Json& map) {
    const Json& o = jsonread::object(map);
    ServerEventResponse r;
    r.eventIndex = jsonread::requiredStrictInt(o, "eventIndex");
    r.encryptedData = jsonread::requiredString(o, "encryptedData");
    (void)jsonread::requiredDate(o, "createdAt");
    return r;
}

QString ServerEventResponse::toString() const {
    return TextForm(QStringLiteral("ServerEventResponse")).field("eventIndex", eventIndex).secret("encryptedData").str();
}

PersoVaultEventsResponse PersoVaultEventsResponse::fromMap(const Json& map) {
    const Json& o = jsonread::object(map);
    PersoVaultEventsResponse r;
    const Json& events = jsonread::requiredArray(o, "events");
    r.events.reserve(events.size());
    for (const Json& e : events) r.events.push_back(ServerEventResponse::fromMap(jsonread::object(e, "events")));
    // The JSON key ends in Ids while the field ends in Indices; the key is the server's spelling
    // and must stay as it is.
    r.otherDevicesMissingEventIndices = readIntegerArray(o, "otherDevicesMissingEventIds");
    return r;
}

PersoVaultEventsResponse PersoVaultEventsResponse::fromJson(std::string_view text) { return fromMap(parseJson(text)); }

QString PersoVaultEventsResponse::toString() const {
    QStringList list;
    for (const auto& e : events) list.append(e.toString());
    return TextForm(QStringLiteral("PersoVaultEventsResponse"))
        .raw("events", QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .field("otherDevicesMissingEventIndices", otherDevicesMissingEventIndices)
        .str();
}
