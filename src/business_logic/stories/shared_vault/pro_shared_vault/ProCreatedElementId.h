#pragma once

// The identifier a creation event gives its new element (an internet account,
// secure code, folder, connector account, IBAN or credit card); none for every
// other kind. The replays of queued edits over a server's newer content give
// these elements the next free identifiers.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QHash>
#include <QString>

#include <optional>

std::optional<QString> proCreatedElementId(const TessarynEvent& event);

// The event with every element or parent identifier found in the renaming
// (compared by its part after the last "/") replaced by its new identifier, the
// part before kept. Used on edits queued while a replay's upload was waiting.
TessarynEvent proRenamedEvent(const TessarynEvent& event, const QHash<QString, QString>& renaming);
