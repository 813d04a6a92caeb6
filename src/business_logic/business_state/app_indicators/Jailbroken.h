#pragma once

// Whether the device is jailbroken or rooted: never on this platform. init()
// also reads the "do not show the jailbreak warning again" setting, which
// nothing here uses.

#include <QCoroTask>

class Jailbroken {
public:
    // false (also before init()).
    static bool jailbroken();

    // Sets jailbroken to false, then reads the setting and keeps nothing of it.
    // Failures reach the caller.
    static QCoro::Task<> init();
};
