#pragma once

// Whether sensitive copies are cleared from the clipboard: the current vault's
// "SHOULD_USE_SECURE_CLIPBOARD" preference (true when absent), loaded by the
// application services' hook.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <QCoroTask>

class SecureClipboardPreferenceStories {
public:
    // true at start.
    static ObservableValue<bool>& shouldUseSecureClipboardState();

    // With a current vault, its preference into shouldUseSecureClipboardState;
    // without one nothing. A failure is reported under
    // "SecureClipboardPreferenceStories.init" (the value kept).
    static QCoro::Task<> loadCurrentVaultPreference();
};

// useVaultClipboardPreference: follows the current vault from its
// construction to its destruction and loads the preference of each vault that
// becomes current (and of the one current at its construction).
class UseVaultClipboardPreference : public QObject {
    Q_OBJECT
public:
    explicit UseVaultClipboardPreference(QObject* parent = nullptr);

private:
    Subscription m_currentVault;
};
