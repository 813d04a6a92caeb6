#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

QString ProVaultOfflineCachePersistor::fileName(int64_t index) {
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".OFFLINE_CACHE.json");
}

AsyncLock& ProVaultOfflineCachePersistor::lock() {
    static AsyncLock instance;
    return instance;
}

QCoro::Task<std::optional<QString>> ProVaultOfflineCachePersistor::read(int64_t index) {
    return TessarynFiles::readTextInWorker(lock(), fileName(index));
}

QCoro::Task<> ProVaultOfflineCachePersistor::write(int64_t index, QString text) {
    return TessarynFiles::writeTextInWorker(lock(), fileName(index), std::move(text));
}

QCoro::Task<> ProVaultOfflineCachePersistor::deleteFile(int64_t index) {
    SyncScope scope = co_await lock().acquire();
    TessarynFiles::removeFile(TessarynFiles::getFile(fileName(index)));
}

QCoro::Task<std::optional<QString>> ProVaultOfflineCachePersistor::readHeld(const SyncScope& scope, int64_t index) {
    scope.requireHeld(lock());
    return TessarynFiles::readTextInWorker(TessarynFiles::getFile(fileName(index)));
}

QCoro::Task<> ProVaultOfflineCachePersistor::writeHeld(const SyncScope& scope, int64_t index, QString text) {
    scope.requireHeld(lock());
    return TessarynFiles::writeTextInWorker(TessarynFiles::getFile(fileName(index)), std::move(text));
}

void ProVaultOfflineCachePersistor::deleteFileHeld(const SyncScope& scope, int64_t index) {
    scope.requireHeld(lock());
    TessarynFiles::removeFile(TessarynFiles::getFile(fileName(index)));
}
