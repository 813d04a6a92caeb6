#pragma once

// The name of the platform the application runs on, as sent to the crash
// reports and the servers.

#include <QString>

class PlatformName {
public:
    // "linux".
    static QString getCurrent() { return QStringLiteral("linux"); }
};
