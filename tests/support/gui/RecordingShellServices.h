/*
 * Stands in for the shell's services in a test by turning each call into a text entry, in call
 * order, in one shared list. Most methods finish at once; the lock of a Pro vault can be kept
 * pending, so that a test can look at the state in between. The test sets the flags before the
 * call they concern and reads the list afterwards.
 */
#pragma once

// A ShellServices that records its calls instead of running the stories:
// "launchEmergencyMessagePeriodicFetch", "pauseEmergencyMessagePeriodicFetch",
// "useVaultClipboardPreference:<index>", "checkForAdvertizedAppUpdates" (the
// callback kept in onUpdate), "stopCheckingForAppUpdates", "doUpdate",
// "storyRequestReviewOnce", "lockVault:<index>" (a Pro vault's lock awaits
// releaseProLock when holdProLock is set), "passSyncLock" and
// "vaultFileWritesEnded" (answers writesLanded).

#include "gui/services/ShellServices.h"

#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <variant>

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
    QCoro::Task<> checkForAdvertizedAppUpdates(AppUpdateStories::OnUpdate callback) override {
        calls.append(QStringLiteral("checkForAdvertizedAppUpdates"));
        // A later call replaces the kept callback, so a test reaches just the one from the latest
        // check.
        onUpdate = std::move(callback);
        co_return;
    }
    void stopCheckingForAppUpdates() override { calls.append(QStringLiteral("stopCheckingForAppUpdates")); }
    QCoro::Task<> doUpdate() override {
        calls.append(QStringLiteral("doUpdate"));
        co_return;
    }
    QCoro::Task<> storyRequestReviewOnce() override {
        calls.append(QStringLiteral("storyRequestReviewOnce"));
        co_return;
    }
    QCoro::Task<> lockVault(VaultPublicDescription vault) override {
        calls.append(QStringLiteral("lockVault:") + QString::number(vaultIndexOf(vault)));
        // The flag is read once, when the lock starts: clearing it later doesn't free a lock
        // already waiting, only the gate does. A personal vault passes straight through.
        if (std::holds_alternative<ProVaultPublicDescription>(vault) && holdProLock) {
            co_await releaseProLock;
        }
        // A second entry marks the end of the lock. With Pro vault 3 held, the list shows
        // "lockVault:3" alone until the gate opens, then "locked:3".
        calls.append(QStringLiteral("locked:") + QString::number(vaultIndexOf(vault)));
    }
    QCoro::Task<> passSyncLock() override {
        calls.append(QStringLiteral("passSyncLock"));
        co_return;
    }
    bool vaultFileWritesEnded() override {
        calls.append(QStringLiteral("vaultFileWritesEnded"));
        return writesLanded;
    }

    QStringList calls;
    AppUpdateStories::OnUpdate onUpdate;
    bool holdProLock = false;
    testsupport::Gate releaseProLock;
    bool writesLanded = true;
};
