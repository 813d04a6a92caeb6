/*
 * Runs the whole import on the calling thread, after one optional beforeQueuing call that may
 * change the request.
 */
#include "business_logic/services/import/ImportDataRoutine.h"

QCoro::Task<int64_t> ImportDataRoutine::importDataInWorker(ImportDataRequest request) {
    if (request.beforeQueuing) request.beforeQueuing(request);
    co_return importData(request);
}
