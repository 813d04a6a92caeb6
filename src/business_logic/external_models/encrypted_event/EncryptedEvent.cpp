/*
 * Writes one event as a JSON object; encryptedData must already be encrypted, as nothing here does
 * it.
 */
#include "business_logic/external_models/encrypted_event/EncryptedEvent.h"

#include "business_logic/services/foundation/JsonRead.h"

Json EncryptedEvent::toJson() const {
    Json object = Json::object();
    object["eventIndex"] = eventIndex;
    object["encryptedData"] = toStd(encryptedData);
    return object;
}
