/*
 * Writes one queued event as a JSON object; the caller must have set tempId, which defaults to 0.
 */
#include "business_logic/external_models/encrypted_event_queue_item/EncryptedEventQueueItem.h"

#include "business_logic/services/foundation/JsonRead.h"

Json EncryptedEventQueueItem::toJson() const {
    Json object = Json::object();
    object["tempId"] = tempId;
    object["encryptedData"] = toStd(encryptedData);
    return object;
}
