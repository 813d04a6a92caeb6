// The vault's personal shared vaults: the map built from the log, and the
// access levels of shared elements.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <span>
#include <utility>
#include <vector>

// Walks the stored events in ascending index, then the queue: a creation
// registers its shared vault once, a drop unregisters it. The walk starts from
// an empty map each time and a shared vault registered before keeps its
// orchestrator (and the events it has queued): a log that creates, drops and
// creates one shared vault again gives the same map at every refresh instead
// of a new, reloaded orchestrator each time. A creation whose id cannot name a
// file or whose key is not a 32-byte key is reported once per run and left out
// (it never makes the vault unopenable). Then every shared vault not loaded
// yet is loaded from its file, in map order.
bool PersoVaultEngine::isSharedVaultListEvent(const TessarynEvent& event) {
    return event.is<SharedVaultCreationEvent>() || event.is<SharedVaultDropEvent>();
}

QCoro::Task<> PersoVaultEngine::_refreshSharedVaultList() {
    const auto self = shared_from_this();
    const std::vector<TessarynEvent> stored = _storedEventsWhere(isSharedVaultListEvent);
    auto refreshing = _refreshSharedVaultList(stored);
    co_await std::move(refreshing);
}

QCoro::Task<> PersoVaultEngine::_refreshSharedVaultList(std::span<const TessarynEvent> storedSharedVaultEvents) {
    const auto self = shared_from_this();
    const RawPersoVaultContent& content = requireRawContent();
    const PersoVaultMetadata& metadata = content.metadata;

    InsertionOrderedMap<PersoSharedVaultOrchestratorPtr> walked;
    const auto visit = [&](const TessarynEvent& event) {
        if (const auto* created = event.getIf<SharedVaultCreationEvent>()) {
            if (walked.contains(created->elId)) return;
            if (const PersoSharedVaultOrchestratorPtr* known = sharedVaults.find(created->elId)) {
                walked.set(created->elId, *known);
                return;
            }
            if (!metadata.syncID) throw MissingVaultSyncIdException();
            try {
                walked.set(created->elId, std::make_shared<PersoSharedVaultOrchestrator>(
                                              m_description.index, created->elId, created->serverId,
                                              created->secretKey, *metadata.syncID, metadata.syncAuthCode,
                                              metadata.currentDeviceIndex));
            } catch (...) {
                if (m_refusedSharedVaults.firstTime(created->elId)) {
                    reportCurrentException(QStringLiteral("SharedVaultMethods._refreshSharedVaultList"));
                }
            }
        } else if (const auto* dropped = event.getIf<SharedVaultDropEvent>()) {
            walked.remove(dropped->elId);
        }
    };
    for (const TessarynEvent& event : storedSharedVaultEvents) visit(event);
    for (const TessarynEvent& event : content.eventQueue) visit(event);
    sharedVaults = std::move(walked);

    // A copy: the map may change (a lock) while a file loads.
    std::vector<PersoSharedVaultOrchestratorPtr> toLoad;
    for (const auto& [id, vault] : sharedVaults) {
        if (!vault->isLoaded) toLoad.push_back(vault);
    }
    for (const PersoSharedVaultOrchestratorPtr& vault : toLoad) {
        auto loading = vault->initFromFile();
        co_await std::move(loading);
    }
}

PersoSharedVaultOrchestratorPtr PersoVaultEngine::sharedVaultOfElement(const QString& elementId) const {
    const PersoSharedVaultOrchestratorPtr* vault = sharedVaults.find(elementid::parentSharedVaultID(elementId));
    return vault ? *vault : nullptr;
}

AccessLevel PersoVaultEngine::accessLevel(const QString& elementId) const {
    if (!elementid::isShared(elementId)) return OwnerAccess;
    const PersoSharedVaultOrchestratorPtr vault = sharedVaultOfElement(elementId);
    return vault ? vault->myAccessLevel() : ReaderAccess;
}

std::optional<int64_t> PersoVaultEngine::sharedVaultMyRecipientIndex(const QString& elementId) const {
    return requireSharedVault(elementid::parentSharedVaultID(elementId))->myRecipientIndex;
}

AccessLevel PersoVaultEngine::getRecipientAccessLevel(const QString& elementId, int64_t recipientIndex) const {
    return requireSharedVault(elementid::parentSharedVaultID(elementId))->recipientAccessLevel(recipientIndex);
}
