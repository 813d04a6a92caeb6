// The synchronisation of a Pro vault's shared vaults, and the full
// synchronisation of the vault (main content, shared vaults, preference).

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/FutureExtension.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <exception>
#include <functional>
#include <utility>

namespace {

// Synchronises a Pro vault and its shared vaults under one sync lock. A full run does the main
// content first, hands one task per shared vault to runWindowed, then calls the browser preference
// hook if one is set. Each shared vault's run nests in the caller's scope, saves its edits to disk
// around the upload, then refreshes the offline cache and the recipient count. A vault whose
// access was revoked is dropped locally instead of failing the run. Refused edits pile up in
// m_refusedSharedEdits and are told when no gathering is open.
bool proSharedSynchroIsRevoked(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SharedVaultAccessRevokedException&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> proSharedSynchroNothing() { co_return; }

// Gathers the refused edits of the shared vaults that a full synchronisation
// runs into one message, told when it ends (also on failure).
class ProRefusedEditsGathering {
public:
    // A counter and not a flag, so overlapping gatherings work: with two open it goes 2, 1, 0, and
    // only the call made at 0 gets past the check in tellRefusedSharedEdits.
    explicit ProRefusedEditsGathering(int& gathering, std::function<void()> tell)
        : m_gathering(gathering), m_tell(std::move(tell)) {
        ++m_gathering;
    }
    ~ProRefusedEditsGathering() {
        // Must come before the call to m_tell: tellRefusedSharedEdits returns early while the
        // counter is not 0, so the last gathering would tell nothing in the other order.
        --m_gathering;
        m_tell();
    }
    // A copy would lower the shared counter a second time for a single increment.
    ProRefusedEditsGathering(const ProRefusedEditsGathering&) = delete;
    ProRefusedEditsGathering& operator=(const ProRefusedEditsGathering&) = delete;

private:
    int& m_gathering;
    std::function<void()> m_tell;
};

}  // namespace

void ProVaultEngine::noteRefusedSharedEdits(const QString& sharedVaultName, std::size_t count,
                                            const QStringList& elementNames, const QString& context) {
    if (count == 0) return;
    addLog(QStringLiteral("%1: %2 unsent edits of a shared vault the user may no longer edit dropped")
               .arg(context)
               .arg(count));
    // One entry per call: elements "A" and "B" of the vault "Team" give "A, B (Team)", and with no
    // element names the entry is just "Team".
    m_refusedSharedEdits << (elementNames.isEmpty()
                                 ? sharedVaultName
                                 : elementNames.join(QStringLiteral(", ")) + QStringLiteral(" (") + sharedVaultName +
                                       u')');
}

void ProVaultEngine::tellRefusedSharedEdits() {
    // While a gathering is open the list is left untouched, so entries of several shared vaults
    // end up in one message.
    if (m_refusedSharedEditsGathering != 0 || m_refusedSharedEdits.isEmpty()) return;
    // Emptied before the hook runs, so a hook that throws or comes back here cannot cause the same
    // changes to be told twice. Without a hook the entries are dropped.
    const QStringList changes = std::exchange(m_refusedSharedEdits, {});
    if (!ProSynchroHooks::onSharedVaultEditsRefused) return;
    // Nothing may escape from the hook: this also runs from the destructor of
    // ProRefusedEditsGathering, where an exception would end the program.
    try {
        ProSynchroHooks::onSharedVaultEditsRefused(
            std::make_exception_ptr(ProSharedVaultEditsRefusedException(changes)));
    } catch (...) {
        reportCurrentException(QStringLiteral("ProSynchro.onSharedVaultEditsRefused"));
    }
}

// Expects the caller to hold the sync lock through outer and to keep it alive until this task
// ends. It does not rebuild the state; both callers do so afterwards.
QCoro::Task<> ProVaultEngine::_launchProSharedVaultSynchro(const SyncScope& outer, int64_t sharedVaultId) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    const auto found = sharedVaults.find(sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    // Own reference to the orchestrator: its map entry can be erased during the awaits below, and
    // it is still read after the erase in this method.
    const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = found->second;
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    const int64_t vaultIndex = m_description.index();

    // co_await is not allowed inside a catch block, so the failure is stored and the clean-up that
    // has to wait is done after it.
    std::exception_ptr failure;
    try {
        // Before the upload the file gets this vault's edits under the ids
        // the upload gives them; after it, what is left.
        std::weak_ptr<ProVaultEngine> weak = self;
        // Holds the engine weakly, so the callback does not prolong its life; if the engine is
        // gone there is nothing to write and an already finished task is returned.
        auto keepAhead = [weak, sharedVaultId](std::vector<TessarynEvent> renamed) -> QCoro::Task<> {
            const std::shared_ptr<ProVaultEngine> engine = weak.lock();
            if (!engine) return proSharedSynchroNothing();
            // The file holds the edits of the whole vault, so the snapshot covers everything and
            // only this shared vault's entry is replaced, or removed when no renamed events are
            // left.
            ProPendingEditsContent ahead = engine->pendingEditsSnapshot();
            if (renamed.empty()) ahead.sharedVaultEvents.erase(sharedVaultId);
            else ahead.sharedVaultEvents[sharedVaultId] = std::move(renamed);
            return engine->persistPendingEditsOrReport(std::move(ahead));
        };
        auto synchronising = sharedVault->synchroniseSharedVault(api, scope, passwordOccurenceMap.counts(), keepAhead);
        const ProSharedVaultOrchestrator::RefusedEdits refused = co_await std::move(synchronising);
        noteRefusedSharedEdits(sharedVault->name, refused.count, refused.elementNames,
                               QStringLiteral("ProSynchro._launchProSharedVaultSynchro"));
        // Tells at once when this vault is synchronised on its own; within a full synchronisation
        // the open gathering holds it back.
        tellRefusedSharedEdits();
        auto keepingRest = persistPendingEditsOrReport(pendingEditsSnapshot());
        co_await std::move(keepingRest);
        auto caching = awaitAndReport(
            ProVaultOfflineCache::updateProSharedVaultOfflineCache(allowedOffline(),
                                                                   sharedVault->getCachableSharedVaultData(), vaultIndex),
            QStringLiteral("ProSynchro.updateOfflineCache"));
        co_await std::move(caching);
        auto counting = api->getRecipientsForSharedVaults(sharedVaultId);
        const std::vector<ProSharedVaultRecipientWithEmail> recipients = co_await std::move(counting);
        setNbRecipients(sharedVaultId, static_cast<int64_t>(recipients.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Only a revoked access is settled here. Other failures leave the shared vault and its pending
    // edits in place and go to the caller.
    if (!proSharedSynchroIsRevoked(failure)) std::rethrow_exception(passwordChangedElsewhereOr(failure));
    const std::size_t lost = sharedVault->pendingEvents.size();
    sharedVaults.erase(sharedVaultId);
    if (lost != 0) {
        addLog(QStringLiteral("ProSynchro._launchProSharedVaultSynchro: %1 unsent edits of a shared vault no longer "
                              "accessible dropped")
                   .arg(lost));
        // The snapshot is taken after the erase, so the rewritten file no longer holds the edits
        // of the revoked vault.
        auto keeping = persistPendingEditsOrReport(pendingEditsSnapshot());
        co_await std::move(keeping);
    }
    auto removing = ProVaultOfflineCache::removeProSharedVaultOfflineCache(allowedOffline(), sharedVaultId, vaultIndex);
    co_await std::move(removing);
}

QCoro::Task<> ProVaultEngine::launchSharedVaultSynchro(int64_t sharedVaultId) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = _launchProSharedVaultSynchro(scope, sharedVaultId);
    co_await std::move(running);
    rebuildFullState();
}

// The result is that of the main content's run alone; what the shared vaults upload does not
// change it.
QCoro::Task<bool> ProVaultEngine::launchFullSynchro(bool onlyIfNeededAfterOfflineChanges, bool withShamirRefresh) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    // Declared after scope and so destroyed before it; its destructor tells the refused edits on
    // success and on failure alike.
    const ProRefusedEditsGathering gathering(m_refusedSharedEditsGathering, [this] { tellRefusedSharedEdits(); });
    std::exception_ptr failure;
    bool uploaded = false;
    try {
        ProSynchroOptions options;
        options.onlyIfNeededAfterOfflineChanges = onlyIfNeededAfterOfflineChanges;
        options.withShamirRefresh = withShamirRefresh;
        auto main = _launchProVaultSynchro(scope, options);
        uploaded = co_await std::move(main);

        std::vector<std::function<QCoro::Task<>()>> shared;
        // The loop only stores functions and starts nothing: a running task may erase its vault
        // from sharedVaults, which would invalidate the iterator of this loop.
        for (const auto& [id, sharedVault] : sharedVaults) {
            const int64_t sharedVaultId = id;
            // Capturing scope by reference works because this coroutine awaits the tasks while
            // scope is still alive.
            shared.push_back([this, &scope, sharedVaultId]() { return _launchProSharedVaultSynchro(scope, sharedVaultId); });
        }
        auto sharing = runWindowed(std::move(shared));
        co_await std::move(sharing);

        if (ProSynchroHooks::getProVaultBrowserSetupPreferences) {
            auto preferring = ProSynchroHooks::getProVaultBrowserSetupPreferences(self);
            co_await std::move(preferring);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Rebuilt even after a failure, so that the parts that did synchronise are shown. The check
    // covers a vault locked during the awaits, which has no raw content to build from.
    if (hasRawProVaultContent()) rebuildFullState();
    if (failure) std::rethrow_exception(failure);
    co_return uploaded;
}
