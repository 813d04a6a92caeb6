#pragma once

// The three ways a personal vault comes into being on this device: created
// empty, restored from the server with a contact's data backup, or copied
// from another device of the same vault by pairing. Each clears whatever the
// vault's index still has on this device (files, settings, biometric set-up),
// builds the content, writes the vault file and hands back an unlocked
// engine; the calling story then registers it in the vault list
// (VaultListOrchestrator::addPersoVault).
//
// An index that the vault list already holds is refused
// (PersoVaultIndexInUseError) before anything is cleared: a creator never
// wipes a listed vault. Received material (a pairing payload, a restore's
// key) is checked before anything is cleared (InvalidPersoVaultMaterialError).
// UI thread only.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class PersoVaultEngine;

// A creator was given an index that the vault list holds.
TESSARYN_PLAIN_EXCEPTION(PersoVaultIndexInUseError, ProgrammingError);
// Received vault material that cannot make a vault: a sync key that does not
// decode to 32 bytes, an empty sync id, a negative device index, no password
// backup key among the events.
TESSARYN_PLAIN_EXCEPTION(InvalidPersoVaultMaterialError, ProgrammingError);

class PersoVaultCreateMethod {
public:
    // A new vault: fresh keys, a queue of "generatePasswordBackupKey" then
    // "addDevice" (index 1), the built-in master password. Registration on
    // the personal server is tried once; its failure is reported under
    // "PersoVaultCreateMethod.createVirginVault" and the vault stays without
    // sync id (the first synchronisation registers it). No synchronisation.
    static QCoro::Task<std::shared_ptr<PersoVaultEngine>> createViriginVault(PersoVaultPublicDescription description);

    // The vault of dataBackupToRestore.contactSyncID rebuilt from all its
    // server events, read as device synchronisation reads them
    // (PersoEventLogSynchro::readServedEvents: an answer it refuses is an
    // UnexpectedApiResult and nothing on this device changes; events that do
    // not decrypt under syncKey are left out),
    // this device added under the next device index, the master password
    // that opened the backup; written, then fully synchronised. A failure of
    // the synchronisation does not undo the restore (the vault is whole on
    // this device; what was not sent stays queued and written).
    //
    // A restore of the same vault cut on this machine after its file was
    // written and before its vault was listed (an index no vault of the list
    // holds whose file opens with password and names the same server vault)
    // is taken up instead of made anew: the vault takes that index (the
    // engine's description says which, not the one given), and keeps that
    // device index and what it queued (less what the log already holds) when
    // the log gives the index to no other device; otherwise that index's
    // files are cleared and this device is added anew there.
    static QCoro::Task<std::shared_ptr<PersoVaultEngine>> restorePersoVault(PersoVaultPublicDescription description,
                                                                            QString syncKey, QString syncAuthCode,
                                                                            DataBackupToRestore dataBackupToRestore,
                                                                            QString password);

    // The vault received by pairing, this device added under the next device
    // index; password none: the built-in master password. No synchronisation.
    static QCoro::Task<std::shared_ptr<PersoVaultEngine>> createPersoVaultFromPairingData(
        PersoVaultPublicDescription description, DevicePairingDataToTransfer pairingData,
        std::optional<QString> password);

    // What a creation, restore or pairing that failed before its vault was
    // listed (VaultListOrchestrator::addPersoVault) left of it on this
    // machine, removed: the files of its index and its settings (from the
    // run's memory too, when the settings file cannot be written now), so
    // that nothing of it stays and its index is handed out again. Nothing
    // for an index of the vault list. Never fails: what cannot be removed is
    // reported under "PersoVaultCreateMethod.discardUnlistedVault".
    static QCoro::Task<> discardUnlistedVault(int64_t index);
    // Awaits the making of the vault at index (a creation, restore or
    // pairing), then lists it (VaultListOrchestrator::addPersoVault) and
    // gives the index it is listed under (a restore may take up another);
    // when either fails, what was made of it at index goes
    // (discardUnlistedVault) and the failure goes on.
    static QCoro::Task<int64_t> makeAndList(int64_t index, QCoro::Task<std::shared_ptr<PersoVaultEngine>> making);
};
