#include "business_logic/services/foundation/FireAndForget.h"

#include "business_logic/services/foundation/ErrorReporter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

QCoro::Task<> awaitAndReport(QCoro::Task<> task, QString contextName) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportException(std::current_exception(), contextName);
    }
}

void fireAndForget(QCoro::Task<> task, QString contextName) {
    // Dropping the returned task detaches it: the coroutine keeps running and
    // frees itself when it ends.
    awaitAndReport(std::move(task), std::move(contextName));
}

void releaseInWorker(std::shared_ptr<const void> object) {
    if (!object) return;
    auto releasing = QtConcurrent::run([object = std::move(object)]() mutable { object.reset(); });
    (void)releasing;
}
