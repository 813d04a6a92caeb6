/*
 * Prepares the shared state that auto-lock tests depend on, and clears it afterwards. SetUp fills
 * the vault list, shows the application and resets the notifiers; TearDown stops the timers before
 * the base fixture ends. Tests then call the helpers to change visibility, stored delays or a
 * vault's lock state, and observe what the stories and the watcher do.
 */
#pragma once

// The vaults of the auto-lock tests (the session-lock scenario's: personal
// vaults 1 and 2 and Pro vault 3, each a fake orchestrator, unlocked, in the
// vault list), the application shown, recording reporter, fake timers, and
// helpers storing the per-vault delays.

#include "business_logic/stories/initialize/SessionLockScenario.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/AutolockHold.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"

#include "support/FakeAppTimers.h"
#include "support/RecordingErrorReporter.h"

namespace autolocktest {

using testsupport::runTask;
using testsupport::spinUntil;

class AutolockTest : public sessionlocktest::SessionLockVaults {
protected:
    void SetUp() override {
        SessionLockVaults::SetUp();
        PersistableVaultList list = PersistableVaultList::empty();
        // Above the indices 1 to 3 already taken by the listed vaults.
        list.nextVaultIndex = 4;
        list.persoVaultList = {persoA->description(), persoB->description()};
        list.proVaultList = {pro->description()};
        vaultListOrchestrator().setRawVaultList(list);
        // Called after the raw list is set, so that the orchestrator's state is worked out from
        // the new list.
        vaultListOrchestrator().recomputeState();
        show(true);
        // These notifiers outlive a test, so values left by the previous one are overwritten here.
        autolockDelayNotifier().setValue(platformDefaultDuration);
        autolockMaxDelayNotifier().setValue(kDefaultMaxAutolockDelay);
        shouldAutolockWithSessionState().setValue(false);
    }

    void TearDown() override {
        // Lets work that is already queued run while the vaults still exist, before their timers
        // are cancelled.
        testsupport::drainEvents();
        for (AutolockedVault* autolock : {&persoA->autolock, &persoB->autolock, &pro->autolock})
            autolock->cancelAutolockTimer();
        isAppVisibleNotifier().setValue(false);
        isAppActiveNotifier().setValue(false);
        SessionLockVaults::TearDown();
    }

    // The window visible and the application active, or the focus elsewhere.
    static void show(bool shown) {
        isAppVisibleNotifier().setValue(true);
        // Hiding changes the active flag alone and leaves the window visible. A test for a
        // minimised window must set the visible notifier itself.
        isAppActiveNotifier().setValue(shown);
    }

    static void storeDelays(int64_t index, std::optional<int64_t> stored, std::optional<int64_t> serverDefault,
                            std::optional<int64_t> serverMax) {
        // A null choice writes nothing, so a choice stored earlier would remain. The server values
        // are passed on even when null.
        if (stored) runTask(LockDelayPersistor::setAutolockDelayInSeconds(index, *stored));
        runTask(ServerDefaultLockDelayPersistor::set(index, serverDefault));
        runTask(ServerMaxLockDelayPersistor::set(index, serverMax));
    }

    static void lockState(const std::shared_ptr<vaultlisttest::FakePersoOrchestrator>& vault) {
        vault->publish(std::make_shared<const PersoVaultStateLocked>());
    }
    static void unlockState(const std::shared_ptr<vaultlisttest::FakePersoOrchestrator>& vault) {
        // An unlocked state with empty contents; each call publishes a new object, even if the
        // vault was already unlocked.
        vault->publish(PersoVaultStatePtr(new PersoVaultStateUnlocked({}, {}, {}, {}, {}, {}, {}, {}, {})));
    }

    ScopedRecordingReporter reporter;
};

}  // namespace autolocktest
