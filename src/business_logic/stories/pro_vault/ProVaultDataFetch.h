#pragma once

// Reading a Pro vault's data from its server, shared by the unlock and the
// synchronisation's "outdated" path.

#include "business_logic/external_models/pro_data_response/ProDataResponse.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

class SyncScope;
class TessarynProApi;
class ProVaultDataKey;

// "get-vault-data". A revocation is settled before it is raised: by the
// administrator, the offline cache removed; of this device, the revocation's
// screen effect shown (when asked and installed) and the vault removed from
// this machine (nested in scope). Every failure is raised.
QCoro::Task<ProDataResponse> fetchProVaultData(std::shared_ptr<TessarynProApi> api, int64_t vaultIndex,
                                               const SyncScope& scope, bool withRevokedScreenEffect);

// The content of a server's (or the offline cache's) encrypted text under the
// master password held by api. WrongMasterPasswordException when none is held
// or the text does not open (Argon2 costs out of bounds included); parse
// errors are raised as they are.
// The text's key is kept in (or taken from) key.
QCoro::Task<RawProVaultContent> openProVaultData(QString encryptedData, std::shared_ptr<TessarynProApi> api,
                                                 std::shared_ptr<ProVaultDataKey> key);
