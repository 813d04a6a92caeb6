#pragma once

// A device of the user that holds a standard password backup. "name", "type"
// and "osFamily" are optional texts (absent or null give ""); "id" may be a
// text or null and is not held.

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct DeviceWithBackup {
    QString name;
    QString type;
    QString osFamily;

    bool operator==(const DeviceWithBackup&) const = default;

    static DeviceWithBackup fromMap(const Json& map);
    QString toString() const;
};
