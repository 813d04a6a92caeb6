#pragma once

// Reads the decrypted texts of personal vault contents (the vault's own and its
// shared vaults') with the On-Demand walk of JsonOnDemand.h, building the log,
// the queue and the events directly. The rules, errors and reports are those
// of RawPersoVaultContent::fromJsonString and RawPersoSharedVaultContent::fromJson:
// the whole text is checked as a parser would check it (malformed text and
// numbers beyond a double fail the read), the root's parts are checked in the
// same order once the text has been walked, log members that are not events
// are dropped with a report, and events that cannot be read stay as
// UnknownEvents with a report. Reports come in the order of the text.

#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/foundation/JsonOnDemand.h"

class PersoContentReader {
public:
    static RawPersoVaultContent readVault(JsonOnDemand& json);
    static RawPersoSharedVaultContent readSharedVault(JsonOnDemand& json);
};
