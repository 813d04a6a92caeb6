/*
 * Copies a device-addition event into a plain value that can be compared, printed and used as a
 * hash key; the hash takes in the same four fields as the defaulted equality, so equal devices
 * hash alike.
 */
#include "business_logic/external_models/perso_device_dto/DeviceDTO.h"

#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/external_models/record_hash/RecordHash.h"

DeviceDTO DeviceDTO::fromEvent(const DeviceAdditionEvent& event) {
    return {event.deviceIndex, event.name, event.appVersion, event.date};
}

QString DeviceDTO::toString() const {
    return TextForm(QStringLiteral("DeviceDTO"))
        .field("index", index)
        .field("name", name)
        .field("appVersion", appVersion)
        .field("creationDate", creationDate)
        .str();
}

std::size_t std::hash<DeviceDTO>::operator()(const DeviceDTO& d) const {
    return recordhash::combine(d.index, d.name, d.appVersion, d.creationDate);
}
