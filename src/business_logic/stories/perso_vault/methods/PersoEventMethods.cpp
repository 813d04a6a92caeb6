// Element identifiers of the vault and its own queue.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <limits>
#include <utility>
#include <vector>

// The counter is advanced in the metadata first and the id is read back from it: on device 2 with
// lastElementIndex 7, 8 is stored and "2_8" returned.
QString PersoVaultEngine::_nextElementID() {
    RawPersoVaultContent& content = requireRawContent();
    const PersoVaultMetadata& metadata = content.metadata;
    // Adding 1 to the largest int64_t would overflow, so this is refused before the metadata
    // changes.
    if (metadata.lastElementIndex == std::numeric_limits<int64_t>::max()) throw CorruptedVaultDataException();
    content.metadata = metadata.withLastElementIndex(metadata.lastElementIndex + 1);
    return QString::number(content.metadata.currentDeviceIndex) + u'_' +
           QString::number(content.metadata.lastElementIndex);
}

void PersoVaultEngine::addEvent(TessarynEvent event) { requireRawContent().eventQueue.push_back(std::move(event)); }

// Reads eventList alone, so events still waiting in eventQueue are not found.
std::vector<TessarynEvent> PersoVaultEngine::_storedEventsWhere(bool (*kind)(const TessarynEvent&)) const {
    if (!rawContent) throw VaultLockedException();
    std::vector<TessarynEvent> events;
    for (const auto& [index, event] : std::as_const(rawContent->eventList))
        if (kind(event)) events.push_back(event);
    return events;
}
