/*
 * Reads a device record from JSON, turning absent texts into empty ones, and prints its three
 * fields for display.
 */
#include "business_logic/external_models/shamir/DeviceWithBackup.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

DeviceWithBackup DeviceWithBackup::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "DeviceWithBackup");
    // Called for its check alone; the result is dropped.
    jsonread::optionalString(obj, "id");
    // Filled by position: swapping two entries would still compile, as all are QString.
    return {jsonread::optionalString(obj, "name").value_or(QString()),
            jsonread::optionalString(obj, "type").value_or(QString()),
            jsonread::optionalString(obj, "osFamily").value_or(QString())};
}

QString DeviceWithBackup::toString() const {
    return TextForm(QStringLiteral("DeviceWithBackup"))
        .field("name", name)
        .field("type", type)
        .field("osFamily", osFamily)
        .str();
}
