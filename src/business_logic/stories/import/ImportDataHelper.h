#pragma once

// The import routine the vault engines run (registered as the ImportDataRoutine
// at start-up): reads the file by its type, then queues the folders, internet
// accounts and secure codes it holds, skipping those the vault already has.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/import/CSVParseResult.h"
#include "business_logic/services/import/ImportDataRoutine.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

// The rows of a file: csv, keepass and json decoded as strict UTF-8
// (ImportFileNotUtf8Exception), xlsx read from the bytes; a file over the size
// limit is refused first (ImportFileUnreadableException). Raises what the
// readers raise. The bytes are released as soon as they are decoded.
std::vector<CSVParseResult> parseImportFile(QByteArray bytes, ImportType type);

class ImportDataHelper final : public ImportDataRoutine {
public:
    // clock: the creation date of the accounts (local time); progressClock: a
    // monotonic clock in milliseconds for the progress reports (steady unless given).
    explicit ImportDataHelper(std::function<DateTimeValue()> clock = [] { return DateTimeValue::now(); },
                              std::function<int64_t()> progressClock = {});

    int64_t importData(const ImportDataRequest& request) override;
    QCoro::Task<int64_t> importDataInWorker(ImportDataRequest request) override;

    // Queues the rows' folders, then their accounts and codes, and gives the
    // number of accounts and codes queued:
    //  - each row's folder path is split at "/"; a level not met before in this
    //    import reuses the vault's folder of that name under that parent whose
    //    id has no "/" (the last one listed when several match), or is created;
    //    empty pieces are folders named "";
    //  - an account or code equal to one the vault already has is skipped
    //    (accounts: findExactSameAccount; codes: same name, code and note, the
    //    row's note compared as read);
    //  - an unnamed account is named after its first address, else
    //    "Compte Internet <k>"; an unnamed code "Code <k>"; k is 1 + the
    //    position of the first row of the file equal to this one;
    //  - a one-time key that is a valid "otpauth://totp/" address gives its
    //    parameters, anything else is taken as a bare key.
    // Everything is worked out before the first event is queued (a failure
    // queues nothing); duplicates and folders are found through indexes that
    // give the same answers as going through the lists.
    int64_t queueRows(const std::vector<CSVParseResult>& rows, const ImportDataRequest& request);

private:
    std::function<DateTimeValue()> m_clock;
    std::function<int64_t()> m_progressClock;
};
