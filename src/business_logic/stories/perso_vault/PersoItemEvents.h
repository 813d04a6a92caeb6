#pragma once

// What the item operations of the personal engine share with their callers:
// the error of an element the vault does not hold, and the three ways an
// operation synchronises.

#include "business_logic/business_state/exceptions/TessarynException.h"

// An edit, deletion or move of an element that the unlocked state does not
// hold (nothing is queued).
TESSARYN_PLAIN_EXCEPTION(UnknownElementException, ProgrammingError);

enum class ItemSyncClass {
    // Synchronises the queue the event went to, then rebuilds the state (also
    // when the synchronisation fails, whose error then passes on).
    immediate,
    // Only queues: no synchronisation, no rebuild.
    queueOnly,
    // Synchronises when the caller asks; each operation says when it rebuilds.
    onRequest,
};
