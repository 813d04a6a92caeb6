#pragma once

// The support form's request: the user's message with this device's
// description and the newest local logs, posted to the personal server.

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// With the loader shown: gathers this device's metadata, the version with
// build number, the device identifier, the newest log files within
// LocalLogger::kLogsLimitBytes (read in a worker), whether the vault list
// holds a Pro vault and, when vaultIndex names a Pro vault, its organisation
// name and server address; posts "contact-support"; then onSuccess(). On any
// failure onError(), and nothing is logged or reported (the logs themselves
// would be the subject). The loader is hidden in every case.
QCoro::Task<> storySendContactSupport(QString emailAddress, QString emailMessage, QString emailObject,
                                      std::function<void()> onError, std::function<void()> onSuccess,
                                      std::optional<int64_t> vaultIndex);
