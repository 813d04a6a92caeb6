#pragma once

// The device identifier sent to the personal server, to the browser
// extensions and with crash reports: read once from the identifier file
// (made with a new identifier at the first start).

#include <QCoroTask>
#include <QString>

class DeviceUUID {
public:
    // "" until init() has loaded it.
    static const QString& uuid();

    // Loads the identifier when it is not loaded yet (DeviceUUIDPersistor),
    // then writes "DeviceUUID initialized: <id>" on standard output (every
    // call, loaded or not). Failures reach the caller.
    static QCoro::Task<> init();

    // Forgets the loaded identifier (tests).
    static void forget();
};
