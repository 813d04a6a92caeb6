#pragma once

// Forwards an asynchronous operation to the registered TessarynCorePlatform,
// keeping the platform alive until the operation completes. Fails with
// NotImplementedError naming the operation when no platform is registered.
// Only for the .cpp files of the forwarding facades.

#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include <QCoroTask>

#include <utility>

template <typename Result, typename... Params, typename... Args>
QCoro::Task<Result> forwardToPlatform(const char* operation, QCoro::Task<Result> (TessarynCorePlatform::*call)(Params...),
                                      Args... args) {
    const auto platform = TessarynCorePlatform::requireInstance(operation);
    auto task = ((*platform).*call)(std::move(args)...);
    co_return co_await std::move(task);
}
