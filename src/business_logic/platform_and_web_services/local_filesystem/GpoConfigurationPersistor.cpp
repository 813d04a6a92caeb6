/*
 * Reads the preconfiguration file as UTF-8 text, one holder of the shared lock at a time.
 */
#include "business_logic/platform_and_web_services/local_filesystem/GpoConfigurationPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

AsyncLock& GpoConfigurationPersistor::lock() {
    // Built on first use, so callers do not depend on the order of static initialization.
    static AsyncLock instance;
    return instance;
}

QCoro::Task<std::optional<QString>> GpoConfigurationPersistor::get() {
    // The scope lives until the coroutine ends, so it spans the whole read.
    SyncScope scope = co_await lock().acquire();
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(TessarynFiles::getFile(QString::fromLatin1(kFileName)));
    if (!bytes) co_return std::nullopt;
    co_return QString::fromUtf8(*bytes);
}
