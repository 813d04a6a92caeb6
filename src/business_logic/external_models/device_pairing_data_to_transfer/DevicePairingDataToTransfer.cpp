/*
 * Turns a decrypted pairing payload into the vault's identifiers, keys and event list. The
 * metadata texts are read first, then the events go through a builder that yields the finished
 * list. Everything gathers in a local value, so an exception on the way leaves the caller with no
 * partial result.
 */
#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"

#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

DevicePairingDataToTransfer DevicePairingDataToTransfer::fromJson(const Json& payload) {
    const Json& o = jsonread::object(payload);
    const Json& metadata = jsonread::requiredObject(o, "metadata");
    DevicePairingDataToTransfer data;
    data.syncID = jsonread::requiredString(metadata, "syncID");
    data.syncAuthCode = jsonread::requiredString(metadata, "syncAuthCode");
    data.syncKey = jsonread::requiredString(metadata, "syncKey");
    const Json& events = jsonread::requiredObject(o, "eventList");
    EventList::Builder read;
    read.reserve(events.size());
    for (auto it = events.begin(); it != events.end(); ++it) {
        // The member name supplies the event's index, not its position in the object: "12" is
        // added under 12, while a name like "a1" refuses the payload.
        const auto index = parseDecimalInt64(toQString(it.key()));
        if (!index) throw JsonFormatError("eventList", "member name is not an integer");
        const Json& event = jsonread::object(it.value(), "eventList");
        read.add(*index, TessarynEvent::fromJsonSafe(event));
    }
    // The list is taken from the builder only after the last event has been added.
    data.eventList = read.finish();
    return data;
}

DevicePairingDataToTransfer DevicePairingDataToTransfer::fromJsonText(std::string_view text) {
    return fromJson(parseJson(text));
}

QString DevicePairingDataToTransfer::toString() const {
    return TextForm(QStringLiteral("DevicePairingDataToTransfer"))
        .field("syncID", syncID)
        .secret("syncAuthCode")
        .secret("syncKey")
        .field("eventCount", static_cast<int64_t>(eventList.size()))
        .str();
}
