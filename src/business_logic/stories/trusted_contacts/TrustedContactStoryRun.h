#pragma once

// The run that every trusted-contact story shares:
//  1. its name written to the log;
//  2. its confirmation, when it has one: anything but true ends it silently;
//  3. the loader shown (and, for a story that synchronises, the
//     synchronisation indicator set to syncing);
//  4. the engine of the current vault, which must be an unlocked personal
//     vault (StateError, VaultLockedException otherwise: a failure);
//  5. the engine's operation awaited;
//  6. the loader hidden, the indicator set to success, the device statuses
//     refreshed when the story says so, then its success callback;
//  7. on any failure: the loader hidden, the indicator set to failure, the
//     failure reported under the story's name and its error callback called
//     (before the report when the story says so).

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class PersoVaultEngine;
class TessarynException;

namespace contactstory {

using OnSuccess = std::function<void()>;
using OnError = std::function<void()>;
// Called with the error when it is one of the system's own, with null
// otherwise. The pointer lives for the call only.
using OnErrorOrNone = std::function<void(const TessarynException* error)>;
// Completes with true to go on.
using AskConfirmation = std::function<QCoro::Task<bool>()>;

struct ContactStory {
    // Its log line and the name its failures are reported under.
    QString name;
    // Sets the synchronisation indicator.
    bool sync = false;
    // Refreshes the device statuses before its success callback.
    bool refreshDeviceStatuses = false;
};

// The operation of a story on the current personal vault's engine.
using ContactOperation = std::function<QCoro::Task<>(std::shared_ptr<PersoVaultEngine> engine)>;

// What a failure does beside the loader and the indicator.
struct ContactFailureRoute {
    // The story's error callback(s), given the failure.
    std::function<void(const std::exception_ptr& error)> callback;
    // The callback comes before the report instead of after it.
    bool callbackFirst = false;
    // False for the failures that are not reported; none: every one is.
    std::function<bool(const std::exception_ptr& error)> isReported;
};

// Steps 2 to 7. Never raises.
QCoro::Task<> runContactStory(ContactStory story, AskConfirmation askConfirmation, ContactOperation operation,
                              OnSuccess onSuccess, ContactFailureRoute failure);

// The engine of the current vault (step 4).
std::shared_ptr<PersoVaultEngine> currentContactEngine();

// onError() after the report.
ContactFailureRoute plainFailure(OnError onError);
// onError(e or null) before the report.
ContactFailureRoute typedOrNoneFailureFirst(OnErrorOrNone onError);

// Awaits the task and keeps its value.
template <class T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
    into->emplace(co_await std::move(task));
}

// Awaits the task and drops its value.
template <class T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

}  // namespace contactstory
