// The unsent edits of a Pro vault kept on disk between uploads.

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <utility>

// Collects the main vault's queued events and the shared vaults' pending events into one content
// object, and writes it to a file that belongs to this vault, under a key derived from the vault's
// sharing key pair. A shared vault with nothing pending gets no entry, and one erased from
// sharedVaults drops out of the next snapshot. persistPendingEdits lets a failed write reach its
// caller, while persistPendingEditsOrReport reports it and returns normally, so a synchronisation
// can go on.
ProPendingEditsContent ProVaultEngine::pendingEditsSnapshot() const {
    ProPendingEditsContent content;
    content.eventQueue = eventQueue;
    for (const auto& [id, sharedVault] : sharedVaults) {
        if (!sharedVault->pendingEvents.empty()) content.sharedVaultEvents[id] = sharedVault->pendingEvents;
    }
    return content;
}

// Not a coroutine: the snapshot is taken at the call, so edits queued while the write is running
// are not part of it.
QCoro::Task<> ProVaultEngine::persistPendingEdits() {
    return persistPendingEdits(pendingEditsSnapshot());
}

QCoro::Task<> ProVaultEngine::persistPendingEdits(ProPendingEditsContent content) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    // Locked (or not yet unlocked): the file stays as it is for the next unlock.
    if (!api->hasMasterPassword() || !hasRawProVaultContent()) co_return;
    // A local shared pointer keeps the file object alive across the awaited write.
    const std::shared_ptr<ProPendingEdits> file = pendingEditsFile();
    auto writing = file->write(std::move(content), ProPendingEdits::keyOf(rawProVaultContent().sharingKeyPair));
    co_await std::move(writing);
}

QCoro::Task<> ProVaultEngine::persistPendingEditsOrReport(ProPendingEditsContent content) {
    const auto self = shared_from_this();
    try {
        auto writing = persistPendingEdits(std::move(content));
        co_await std::move(writing);
    } catch (...) {
        reportCurrentException(QStringLiteral("ProSynchro.persistPendingEdits"));
    }
}

std::shared_ptr<ProPendingEdits> ProVaultEngine::pendingEditsFile() {
    if (!m_pendingEdits) m_pendingEdits = std::make_shared<ProPendingEdits>(m_description.index());
    return m_pendingEdits;
}

std::shared_ptr<ProVaultDataKey> ProVaultEngine::dataKey() {
    if (!m_dataKey) m_dataKey = std::make_shared<ProVaultDataKey>();
    return m_dataKey;
}
