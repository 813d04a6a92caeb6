#pragma once

#include <QString>

// Outcome of asking the Pro server to authorise this device ("authorizationStatus"
// AUTHORIZED, PENDING, MAIL_SENT).
enum class DeviceAccessRequestResult { authorized, pending, mailSent };

// "DeviceAccessRequestResult.mailSent".
QString toString(DeviceAccessRequestResult value);
