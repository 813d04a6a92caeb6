#pragma once

// What a personal vault's published state was built from, as far as telling
// whether its logs since only grew at the end of their queues needs (see
// PersoVaultEngine::initWithEvents). UI thread only, like the engine.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One log as the published state was built from it.
struct PersoReplayLog {
    // Empty for the vault's own log.
    QString sharedVaultId;
    // A shared vault without content is replayed as an empty log.
    bool hasContent = false;
    uint64_t storedRevision = 0;
    std::vector<TessarynEvent> queue;
};

struct PersoReplayBasis {
    PersoVaultStateUnlockedPtr state;
    // The vault's own log, then the shared vaults' in map order.
    std::vector<PersoReplayLog> logs;
};

// A state published as soon as an edit was queued, before its synchronisation
// (PersoVaultEngine::publishFollowedState), with what it replaced, so that an
// edit whose failed synchronisation leaves the state as it was can put it back.
struct PersoEarlyPublication {
    PersoVaultStateUnlockedPtr published;
    // The basis as it stood before, its state the one replaced.
    std::unique_ptr<PersoReplayBasis> basisBefore;
};
