/*
 * Prints the enumerator by using its value as an index, so names must follow the enum's order.
 */
#include "business_logic/external_models/device_access_request_result/DeviceAccessRequestResult.h"

QString toString(DeviceAccessRequestResult value) {
    static const char* const names[] = {"authorized", "pending", "mailSent"};
    return QStringLiteral("DeviceAccessRequestResult.") + QLatin1String(names[static_cast<int>(value)]);
}
