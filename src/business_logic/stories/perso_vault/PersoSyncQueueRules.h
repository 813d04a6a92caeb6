#pragma once

// The two rules a device synchronisation applies to the vault's queue for each
// event the personal server returns, before the queue is uploaded:
//  - duplicates: every queued event equal to the server's event (same kind and
//    fields, dates as instants) leaves the queue: the server already holds it
//    (an upload whose answer was lost, or one resent by the network layer);
//  - edition conflicts: for the edit kinds below, a queued edit of the same kind
//    and element dated strictly before the server's edit leaves the queue (the
//    server's edit stands); one dated at or after it stays and wins when it is
//    uploaded after it. Other kinds (password and connector data edits,
//    creations, deletions, devices, contacts, shared vaults, unknown events)
//    keep both events in log order.
// Pure functions on the queue; the engine calls them in this order.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

class PersoSyncQueueRules {
public:
    // The 25 kinds whose edits are settled by date.
    static bool isEditionConflictKind(std::string_view tag);
    static const std::vector<std::string_view>& editionConflictKinds();

    // Removes every queued event equal to the server's event; the number removed.
    static std::size_t dropLocalDuplicatedEvents(std::vector<TessarynEvent>& queue, const TessarynEvent& serverEvent);

    // Removes the queued events of kind `tag` on `elementId` dated strictly
    // before `date`; the number removed. A kind outside the table removes nothing.
    static std::size_t resolveEditionConflicts(std::vector<TessarynEvent>& queue, std::string_view tag,
                                               const QString& elementId, const DateTimeValue& date);

    // Both rules for one server event: duplicates, then, when its kind is in
    // the table, conflicts against its element and date.
    static void applyServerEvent(std::vector<TessarynEvent>& queue, const TessarynEvent& serverEvent);
};
