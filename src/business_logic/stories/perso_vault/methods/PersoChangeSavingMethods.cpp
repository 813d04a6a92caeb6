// The changes of the user's, written on this device before anything may send
// them, or taken back when they cannot be written.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/offline/WithdrawQueuedEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <exception>
#include <utility>

void PersoVaultEngine::_noteChange(const QString& sharedVaultId, std::vector<TessarynEvent> events) {
    m_unsavedChanges.note(sharedVaultId, std::move(events));
}

void PersoVaultEngine::_forgetSavedChanges(const QString& log) {
    if (log.isEmpty()) {
        m_unsavedChanges.written(log, m_lastWriteMark);
        return;
    }
    const PersoSharedVaultOrchestratorPtr* vault = sharedVaults.find(log);
    if (!vault) {
        // Dropped with its queue: nothing of it is left to save or take back.
        m_unsavedChanges.forget(log);
        return;
    }
    m_unsavedChanges.written(log, (*vault)->lastWriteMark());
}

QCoro::Task<> PersoVaultEngine::saveChangesSince(UnsavedChanges::Mark since) {
    const auto self = shared_from_this();
    const uint64_t locks = m_locks;
    if (std::exception_ptr takenBack = m_unsavedChanges.takenBackSince(since)) std::rethrow_exception(takenBack);
    for (const QString& log : m_unsavedChanges.logs()) {
        // Locked meanwhile: what was not written yet went with the queue.
        if (locks != m_locks) throw VaultLockedException();
        _forgetSavedChanges(log);
        if (!m_unsavedChanges.holds(log)) continue;
        const PersoSharedVaultOrchestratorPtr vault = log.isEmpty() ? nullptr : requireSharedVault(log);
        std::exception_ptr failure;
        try {
            auto writing = vault ? vault->_persistSharedVault() : _persist();
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            _forgetSavedChanges(log);
            continue;
        }
        // Taken back once no synchronisation runs: a synchronisation writes
        // the queue before it sends it, so one that ran meanwhile either wrote
        // them (they stay, saved) or sent nothing of them.
        SyncScope scope = co_await syncLock().acquire();
        if (locks != m_locks) std::rethrow_exception(failure);
        _forgetSavedChanges(log);
        const bool ownChangeUnsaved = m_unsavedChanges.holdsSince(log, since);
        const std::vector<TessarynEvent> unsaved = m_unsavedChanges.takeBack(log, failure);
        if (!unsaved.empty()) {
            const PersoSharedVaultOrchestratorPtr* still = vault ? sharedVaults.find(log) : nullptr;
            if (still && *still == vault) withdrawQueuedEvents(vault->content().eventQueue, unsaved);
            if (!vault && rawContent) withdrawQueuedEvents(rawContent->eventQueue, unsaved);
            if (rawContent) _rebuildFullState();
        }
        if (ownChangeUnsaved) std::rethrow_exception(failure);
    }
    if (std::exception_ptr takenBack = m_unsavedChanges.takenBackSince(since)) std::rethrow_exception(takenBack);
}
