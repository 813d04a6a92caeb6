/*
 * Arms the lock timers of unlocked vaults while the application is hidden and cancels them when it
 * is shown. Private listens to visibility, the vault list, the current vault, the delay and each
 * vault's state; these events lead to arm(), which starts an asynchronous read of the delay, and
 * armWhenRead() sets the timer only if nothing has overtaken it. When a timer locks the vault on
 * screen, that screen is left. Callbacks and reads hold Private weakly, so late ones find nothing
 * once it is destroyed.
 */
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"

#include "business_logic/business_state/app_indicators/AutolockHold.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kAutolockArmContext = QStringLiteral("AutolockWatcher.arm");

// The orchestrator of an index of the vault list, of either kind.
struct AutolockWatchedVault {
    // Points into the orchestrator that was found, so it must be looked up again after a
    // suspension rather than kept.
    AutolockedVault* autolock = nullptr;
    bool unlocked = false;
};

// An empty slot counts as no entry, and the personal vaults are searched first. The result has a
// null autolock when neither map holds the index, which callers have to test.
AutolockWatchedVault autolockWatchedVault(int64_t index) {
    VaultListOrchestrator& list = vaultListOrchestrator();
    if (const auto it = list.persoVaultOrchestrators.find(index); it != list.persoVaultOrchestrators.end() && it->second)
        return {&it->second->autolock, it->second->unlockedState() != nullptr};
    if (const auto it = list.proVaultOrchestrators.find(index); it != list.proVaultOrchestrators.end() && it->second)
        return {&it->second->autolock, it->second->unlockedState() != nullptr};
    return {};
}

// Returns a copy of the indexes, so callers can cancel or arm vaults without iterating over the
// live maps.
std::vector<int64_t> autolockOrchestratorIndexes() {
    std::vector<int64_t> indexes;
    for (const auto& [index, orchestrator] : vaultListOrchestrator().persoVaultOrchestrators)
        if (orchestrator) indexes.push_back(index);
    for (const auto& [index, orchestrator] : vaultListOrchestrator().proVaultOrchestrators)
        if (orchestrator) indexes.push_back(index);
    return indexes;
}

// One stored value for arming: a value that cannot be read counts as absent
// (reported the first time for the vault).
QCoro::Task<std::optional<int64_t>> readAutolockDelayOrAbsent(std::shared_ptr<OncePerRun> reported, int64_t vaultIndex,
                                                 QCoro::Task<std::optional<int64_t>> reading) {
    try {
        co_return co_await std::move(reading);
    } catch (...) {
        // The key is the vault alone, so three unreadable values of one vault give a single
        // report.
        if (reported->firstTime(QString::number(vaultIndex))) reportException(std::current_exception(), kAutolockArmContext);
        co_return std::nullopt;
    }
}

// Each value is guarded separately, so an unreadable one does not discard the others. With the
// stored delay unreadable, no server default and a maximum of 300, the vault is still armed with
// 300. readAutolockDelayState, by contrast, fails as a whole.
QCoro::Task<int64_t> autolockArmingDelay(std::shared_ptr<OncePerRun> reported, int64_t vaultIndex) {
    const std::optional<int64_t> stored =
        co_await readAutolockDelayOrAbsent(reported, vaultIndex, LockDelayPersistor::getAutolockDelayInSeconds(vaultIndex));
    const std::optional<int64_t> serverDefault =
        co_await readAutolockDelayOrAbsent(reported, vaultIndex, ServerDefaultLockDelayPersistor::get(vaultIndex));
    const std::optional<int64_t> serverMax =
        co_await readAutolockDelayOrAbsent(reported, vaultIndex, ServerMaxLockDelayPersistor::get(vaultIndex));
    co_return resolveAutolockDelay(serverDefault, serverMax, stored).delay;
}

}  // namespace

struct AutolockWatcher::Private : std::enable_shared_from_this<AutolockWatcher::Private> {
    struct ArmRecord {
        // The arm started last; only it may set the timer.
        uint64_t ticket = 0;
        // The visibility generation of an arm under way.
        std::optional<uint64_t> pendingGeneration;
    };

    bool shown = true;
    // Changes at every showing and hiding: an arm started before is dropped.
    uint64_t generation = 0;
    // Records are created on first use and not erased here, so a vault's tickets keep rising and
    // an old arm cannot match a newer one.
    std::map<int64_t, ArmRecord> arms;
    // The vault that was current last (left set when the current vault goes).
    std::optional<int64_t> screenVault;
    // Vaults whose unreadable stored delay was reported.
    std::shared_ptr<OncePerRun> unreadableReported = std::make_shared<OncePerRun>();

    Subscription shownSubscription;
    Subscription listSubscription;
    Subscription currentSubscription;
    Subscription delaySubscription;
    std::map<int64_t, Subscription> vaultSubscriptions;

    // Must run after make_shared has finished: inside Private's own constructor weak_from_this()
    // would be empty and every callback would do nothing.
    void start() {
        shown = isAppShownForAutolock().value();
        std::weak_ptr<Private> weak = weak_from_this();
        shownSubscription = isAppShownForAutolock().subscribe([weak](const bool& isShown) {
            if (auto self = weak.lock()) self->onShownChanged(isShown);
        });
        listSubscription = vaultListOrchestrator().subscribe([weak](const VaultDescriptionList&) {
            if (auto self = weak.lock()) self->watchVaults();
        });
        currentSubscription = currentVault().subscribe([weak](const std::optional<CurrentVault>& current) {
            if (auto self = weak.lock()) self->onCurrentVaultChanged(current);
        });
        delaySubscription = autolockDelayNotifier().subscribe([weak](const int64_t&) {
            if (auto self = weak.lock()) self->onDelayChanged();
        });
        if (const std::optional<CurrentVault> current = currentVault().value()) screenVault = current->index;
        // Also covers a start while hidden: vaults already unlocked are armed at once.
        watchVaults();
    }

    void stop() {
        shownSubscription.unsubscribe();
        listSubscription.unsubscribe();
        currentSubscription.unsubscribe();
        delaySubscription.unsubscribe();
        vaultSubscriptions.clear();
        // An arm still reading its delay then finds another generation and sets no timer after the
        // cancellation below.
        ++generation;
        for (const int64_t index : autolockOrchestratorIndexes()) {
            if (AutolockedVault* autolock = autolockWatchedVault(index).autolock) autolock->cancelAutolockTimer();
        }
    }

    // Follows the state of every orchestrator of the vault list.
    void watchVaults() {
        // Rebuilt from nothing at each list change, which also drops the subscriptions of vaults
        // that left the list.
        vaultSubscriptions.clear();
        std::weak_ptr<Private> weak = weak_from_this();
        VaultListOrchestrator& list = vaultListOrchestrator();
        for (const auto& [index, orchestrator] : list.persoVaultOrchestrators) {
            if (!orchestrator) continue;
            vaultSubscriptions[index] = orchestrator->subscribe([weak, index = index](const PersoVaultStatePtr&) {
                if (auto self = weak.lock()) self->onVaultStateChanged(index);
            });
        }
        for (const auto& [index, orchestrator] : list.proVaultOrchestrators) {
            if (!orchestrator) continue;
            vaultSubscriptions[index] = orchestrator->subscribe([weak, index = index](const ProVaultStatePtr&) {
                if (auto self = weak.lock()) self->onVaultStateChanged(index);
            });
        }
        // A vault may have been unlocked before it was subscribed to and would send no change for
        // that, so each one is examined once.
        for (const int64_t index : autolockOrchestratorIndexes()) onVaultStateChanged(index);
    }

    void onVaultStateChanged(int64_t index) {
        const AutolockWatchedVault vault = autolockWatchedVault(index);
        if (!vault.autolock) return;
        if (!vault.unlocked) {
            // A vault locked otherwise (by the user, an extension, the session).
            if (vault.autolock->hasPendingAutolock()) vault.autolock->cancelAutolockTimer();
            return;
        }
        // The pending check keeps a state change of a vault that stays unlocked from starting its
        // countdown again.
        if (!shown && !vault.autolock->hasPendingAutolock()) arm(index, false);
    }

    void onShownChanged(bool isShown) {
        // A repeated value must not pass: it would raise the generation, drop the arms under way
        // and start the countdowns anew.
        if (isShown == shown) return;
        shown = isShown;
        // Raised before the loop, so new arms carry the new number. If an arm begins at generation
        // 4 and the application is shown (5) and hidden again (6) before its read ends, only the
        // arm of generation 6 can set the timer.
        ++generation;
        for (const int64_t index : autolockOrchestratorIndexes()) {
            const AutolockWatchedVault vault = autolockWatchedVault(index);
            if (!vault.autolock) continue;
            if (shown) vault.autolock->cancelAutolockTimer();
            else if (vault.unlocked) arm(index, false);
        }
    }

    void onCurrentVaultChanged(const std::optional<CurrentVault>& current) {
        // screenVault is kept on purpose: onVaultAutolocked() may run when there is no current
        // vault any more and still has to know which one was on screen.
        if (!current) return;
        screenVault = current->index;
        // The result comes back through autolockDelayNotifier and onDelayChanged(), which re-arms
        // the vault if the application is hidden.
        fireAndForget(storyInitAutolockDelay(), QStringLiteral("storyInitAutolockDelay"));
    }

    void onDelayChanged() {
        // No timer runs while the application is shown; the next hiding reads the stored delay
        // itself.
        if (shown) return;
        const std::optional<CurrentVault> current = currentVault().value();
        if (!current || !autolockWatchedVault(current->index).unlocked) return;
        // Forced, because an arm under way may already have read the previous delay. Other vaults
        // are left alone, as the notifier describes the current one only.
        arm(current->index, true);
    }

    // Arms the vault once its delay is read. Unless forced, nothing when an
    // arm of this generation is already under way.
    void arm(int64_t index, bool force) {
        ArmRecord& record = arms[index];
        if (!force && record.pendingGeneration == generation) return;
        record.pendingGeneration = generation;
        // If an arm with ticket 1 is still reading when a forced one takes ticket 2, only the
        // second sets the timer, whichever read ends first.
        const uint64_t ticket = ++record.ticket;
        fireAndForget(armWhenRead(weak_from_this(), unreadableReported, index, generation, ticket), kAutolockArmContext);
    }

    // Static and given only a weak reference, so a slow read does not prolong the life of Private.
    static QCoro::Task<> armWhenRead(std::weak_ptr<Private> weak, std::shared_ptr<OncePerRun> reported, int64_t index,
                                     uint64_t generation, uint64_t ticket) {
        const int64_t delay = co_await autolockArmingDelay(std::move(reported), index);
        const std::shared_ptr<Private> self = weak.lock();
        if (!self) co_return;
        ArmRecord& record = self->arms[index];
        // Leaves pendingGeneration untouched, since it now belongs to the newer arm.
        if (record.ticket != ticket) co_return;
        record.pendingGeneration.reset();
        if (generation != self->generation || self->shown) co_return;
        // Looked up afresh, because the vault may have been locked or removed during the read.
        const AutolockWatchedVault vault = autolockWatchedVault(index);
        if (!vault.autolock || !vault.unlocked) co_return;
        vault.autolock->setAutolockTimer(delay, [weak, index] {
            if (auto alive = weak.lock()) alive->onVaultAutolocked(index);
        });
    }

    // After a timer started the vault's lock: the vault screen is left when
    // it showed this vault (once for that showing).
    void onVaultAutolocked(int64_t index) {
        if (screenVault != index) return;
        const std::optional<CurrentVault> current = currentVault().value();
        // With another vault current, the screen no longer belongs to the locked one and stays.
        if (current && current->index != index) return;
        // Cleared before leaving, so a further call for the same showing stops at the first test.
        screenVault.reset();
        VaultScreenReturn::returnToFirstScreen();
    }
};

AutolockWatcher::AutolockWatcher() : d(std::make_shared<Private>()) {
    d->start();
    // This is a single process-wide slot which the destructor empties, so two watchers should not
    // overlap in time.
    serverAutolockDelaysResolution() = applyServerAutolockDelaysOfCurrentVault;
}

AutolockWatcher::~AutolockWatcher() {
    // Emptied before the timers are cancelled, so server delays stored from here on no longer
    // reach the notifiers through it.
    serverAutolockDelaysResolution() = nullptr;
    d->stop();
}

// Goes through the published descriptions, not the orchestrator maps, and does nothing while no
// list is loaded. Locked vaults and those without an orchestrator are passed over.
void resetAutolockOfUnlockedVaults() {
    const VaultDescriptionList descriptions = vaultListOrchestrator().value();
    if (!descriptions) return;
    for (const VaultPublicDescription& description : *descriptions) {
        const AutolockWatchedVault vault = autolockWatchedVault(vaultIndexOf(description));
        if (vault.autolock && vault.unlocked) vault.autolock->resetAutolockDelay();
    }
}
