#pragma once

// How the personal server's replies are checked and read: the four reply
// checks, the chain of "error" codes, and the reading of large replies in a
// worker thread. Shared by the operation groups of TessarynApi; nothing else
// includes it.

#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/services/foundation/Json.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaryn_api_replies {

// A server error code of one operation and the failure it raises.
struct OwnErrorCode {
    std::string_view code;
    void (*raise)();
};
using OwnErrorCodes = std::span<const OwnErrorCode>;

template <class E>
void raiseError() {
    throw E();
}

// The body as a JSON object (JsonFormatError when it is not JSON, JsonTypeError
// for another JSON value).
Json decodeObject(const TessarynApiResponse& response);

// When object holds "error": "deprecated_app", "device_revoked", then own in
// order, else UnexpectedApiResult. Returns when there is no "error".
void raiseOnErrorKey(const TessarynApiResponse& response, const Json& object, OwnErrorCodes own);

// Always: the body as an object, after the error chain.
Json checkAlways(const TessarynApiResponse& response, OwnErrorCodes own = {});

// Which statuses the On failure check reads the body of.
enum class FailureStatus {
    outside2xx,  // below 200 or above 299
    above299,    // revokeDevice
};

// On failure. A failure status whose object has no "error" counts as done
// and writes one log line with the route and the status.
void checkOnFailure(const TessarynApiResponse& response, std::string_view route, OwnErrorCodes own = {},
                    FailureStatus failure = FailureStatus::outside2xx);

// If not empty.
void checkIfNotEmpty(const TessarynApiResponse& response, OwnErrorCodes own = {});

// "insertedEventIdsMap" of object, checked against the tempIds sent (see
// TessarynApi::updatePersoVaultEvents).
std::map<int64_t, int64_t> readInsertedEventIdsMap(const TessarynApiResponse& response, const Json& object,
                                                   const std::vector<int64_t>& sentTempIds);

// Replies above this many characters are read in a worker thread.
inline constexpr qsizetype kWorkerReadThreshold = 1'000'000;

template <class T>
struct ReadOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// read(response): inline for a small reply; for a large one in a worker
// thread, with copies of the reply and of read (which must hold only copies
// of its inputs), so that the UI thread goes on meanwhile. The result comes
// back behind a pointer: the UI thread neither copies nor frees it piece by
// piece.
template <class T, class Read>
QCoro::Task<T> readReply(TessarynApiResponse response, Read read) {
    if (response.body.size() <= kWorkerReadThreshold) co_return read(response);
    auto future = QtConcurrent::run([response = std::move(response), read = std::move(read)]() {
        auto outcome = std::make_shared<ReadOutcome<T>>();
        try {
            outcome->value.emplace(read(response));
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    });
    const std::shared_ptr<ReadOutcome<T>> outcome = co_await future;
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

}  // namespace tessaryn_api_replies
