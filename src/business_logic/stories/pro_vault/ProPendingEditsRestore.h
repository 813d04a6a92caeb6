#pragma once

// The unsent edits read back from disk at unlock, fitted to the content just
// loaded (from the server or the offline cache).
//
// A creation whose identifier already holds the very element the restored
// edits give it (the same fields) was uploaded before the edits' file could be
// cleared: it is dropped. Every other creation takes the next free identifier
// after the content's counter, in order, and the later edits follow the new
// identifiers. The edits kept are applied to the content (which keeps them
// while they wait in the queue), and returned in their new form.

#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <cstddef>
#include <vector>

struct ProRestoredEdits {
    std::vector<TessarynEvent> events;
    // Creations found already uploaded.
    std::size_t droppedCreations = 0;
};

ProRestoredEdits restoreProPendingEdits(RawProVaultContent& content, const std::vector<TessarynEvent>& restored);
ProRestoredEdits restoreProPendingEdits(RawProSharedVaultContent& content, const std::vector<TessarynEvent>& restored);
