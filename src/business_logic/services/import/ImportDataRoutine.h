#pragma once

// The routine that turns an import file into creation events, as the vault
// engines call it. The import stories register the real routine
// (ServiceRegistry); tests register their own.
//
// The routine parses the whole file before it queues anything: a file it
// cannot decode or parse fails with its error and queues nothing. Its
// coroutine form reads the file in a worker thread and comes back to the
// calling (UI) thread to queue.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/import/ImportProgress.h"
#include "business_logic/services/import/ImportType.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TessarynEvent;

struct ImportDataRequest {
    QByteArray bytes;
    // The only way to queue an event.
    std::function<void(TessarynEvent)> addEvent;
    // The vault's folders, read each time it is called.
    std::function<std::vector<FolderStatePtr>()> folders;
    // A new element id of the vault at each call.
    std::function<QString()> newId;
    ImportType importType = ImportType::csv;
    // The existing accounts and codes (the vault's own and its shared vaults'),
    // against which duplicates are skipped.
    std::vector<InternetAccountStatePtr> internetAccounts;
    std::vector<SecureCodeStatePtr> secureCodes;
    // Optional: told how the import goes.
    ImportProgressSink progress;
    // Optional: told, before the first event is queued, how many will be.
    std::function<void(std::size_t)> expectEvents;
    // Optional: takes all the events at once, in queue order, instead of
    // addEvent one by one (a large import then hands over one list made in a
    // worker, without moving each event again on the calling thread).
    std::function<void(std::vector<TessarynEvent>)> addEvents;
    // Optional, for the coroutine form: called on the calling thread once the
    // file is read, and again before anything is queued when the routine
    // worked in a worker in between; it may refresh the existing accounts,
    // codes and folders (the vault may have changed meanwhile) and throws to
    // stop (the vault was locked meanwhile).
    std::function<void(ImportDataRequest&)> beforeQueuing;
};

class ImportDataRoutine {
public:
    virtual ~ImportDataRoutine() = default;
    // The number of accounts and codes queued (folders are not counted).
    virtual int64_t importData(const ImportDataRequest& request) = 0;
    // The same with the file read in a worker thread (the bytes moved in, the
    // rows moved out); the events are queued on the calling thread, after
    // beforeQueuing. This default reads and queues on the calling thread.
    virtual QCoro::Task<int64_t> importDataInWorker(ImportDataRequest request);
};

// No import routine registered (a start-up fault).
TESSARYN_PLAIN_EXCEPTION(MissingImportDataRoutineError, ProgrammingError);
