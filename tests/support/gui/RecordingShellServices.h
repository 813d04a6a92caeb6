#pragma once

// A ShellServices that records its calls instead of running the stories:
// "launchEmergencyMessagePeriodicFetch", "pauseEmergencyMessagePeriodicFetch",
// "useVaultClipboardPreference:<index>".

#include "gui/services/ShellServices.h"

#include <QStringList>

class RecordingShellServices final : public ShellServices {
public:
    QCoro::Task<> launchEmergencyMessagePeriodicFetch() override {
        calls.append(QStringLiteral("launchEmergencyMessagePeriodicFetch"));
        co_return;
    }
    void pauseEmergencyMessagePeriodicFetch() override { calls.append(QStringLiteral("pauseEmergencyMessagePeriodicFetch")); }
    QCoro::Task<> useVaultClipboardPreference(CurrentVault vault) override {
        calls.append(QStringLiteral("useVaultClipboardPreference:") + QString::number(vault.index));
        co_return;
    }

    QStringList calls;
};
