#pragma once

// The way back from a vault's screen to the first screen (the vault list)
// when the vault locks without the user asking: the vault screen registers it
// through its hook while it lives; the automatic lock and the desktop session
// lock call it. UI thread only.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <functional>

class VaultScreenReturn {
public:
    // Keeps onReturn registered while the Subscription lives; the newest
    // registration is the one called.
    [[nodiscard]] static Subscription registerReturn(std::function<void()> onReturn);
    // Calls the newest registered function; false when none is registered.
    static bool returnToFirstScreen();
};

// The vault screen's auto-lock hook: registers onLock (back to the first
// screen) for as long as it lives. The timers themselves are armed by the
// application's AutolockWatcher, also while no vault screen exists.
class UseAutolockWithTimer : public QObject {
    Q_OBJECT
public:
    explicit UseAutolockWithTimer(std::function<void()> onLock, QObject* parent = nullptr);

private:
    Subscription m_registration;
};
