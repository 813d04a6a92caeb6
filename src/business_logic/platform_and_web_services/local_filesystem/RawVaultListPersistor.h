#pragma once

// The vault list file "v6-vaults.json": which vaults exist on this machine.
// Read and written on the UI thread under the persistor's own FIFO lock.
//
// read(): a missing file is created with the empty list; a damaged text (not
// complete JSON) is repaired by dropping characters from its end, logged with
// its length and error position only, copied aside as
// "v6-vaults.json.damaged-<yyyyMMdd-HHmmss>" and then rewritten repaired. The
// next vault index is raised above every index that still has files, so a new
// vault never takes over the files of a forgotten one. A text that parses but
// is not a vault list fails with JsonTypeError / JsonFormatError (the file is
// left as it is).

#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"

#include <QCoroTask>

class AsyncLock;

class RawVaultListPersistor {
public:
    static constexpr const char* kFileName = "vaults.json";

    static QCoro::Task<PersistableVaultList> read();
    // Replaces the file with the list's compact JSON (atomically, synced to
    // disk). A file found damaged and not yet read in this run is copied aside first.
    static QCoro::Task<> persist(PersistableVaultList list);

    static AsyncLock& lock();
};
