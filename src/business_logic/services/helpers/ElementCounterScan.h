#pragma once

// Finds the highest element counter used by the identifiers of a log, so that a
// vault's counter can be raised to it at unlock and never mint an identifier
// that already exists (say after a crash between minting and writing).
//
// A personal vault mints "<device>_<counter>", a personal shared vault
// "<recipient>_<device>_<counter>"; only identifiers of exactly that form (all
// parts decimal, no "/") count, read from the identifier fields of every event
// ("elId", "parentID", "sharedVaultId"), the events this version cannot read
// included (their top-level keys of those names).

#include "business_logic/services/helpers/EventListSerializer.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

class ElementCounterScan {
public:
    // The counter of an identifier made of `parts` decimal parts joined by "_",
    // or nullopt for any other text (or a counter beyond int64).
    static std::optional<int64_t> counterOf(QStringView identifier, int parts);

    // The highest counter among the identifiers of the events, or -1 when none.
    static int64_t highestCounter(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue,
                                  int parts);
};
