/*
 * Reads, replaces and deletes a vault's offline cache file under one lock. The plain operations
 * take the lock themselves, while the Held ones only check that the caller's scope holds it, so
 * several of them can form one critical section. rewriteHeld and writeMade share a worker routine
 * that produces the new bytes off the calling thread and writes them there.
 */
#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/services/foundation/AsyncLock.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <exception>
#include <utility>

namespace {

// Reads (when asked), makes the new bytes and writes them, in a worker thread.
QCoro::Task<> offlineCachePersistInWorker(QString path, bool readFirst, ProVaultOfflineCachePersistor::Rewrite rewrite) {
    auto future = QtConcurrent::run([path = std::move(path), readFirst, rewrite = std::move(rewrite)]() {
        // Carries a failure back as a value, to be rethrown with its original type in the awaiting
        // coroutine.
        std::exception_ptr error;
        try {
            std::optional<QByteArray> current;
            if (readFirst) current = TessarynFiles::readFile(path);
            // Without readFirst, current is empty just as for a missing file, so rewrite cannot
            // tell the two apart.
            const std::optional<std::string> bytes = rewrite(std::move(current));
            if (bytes) {
                // fromRawData makes no copy; bytes stays alive until the write returns.
                AtomicFileWriter::write(path, QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
            }
        } catch (...) {
            error = std::current_exception();
        }
        return error;
    });
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

}  // namespace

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
    // This is no coroutine, so a scope that does not hold the lock fails at the call itself,
    // before a task exists. The returned task does not keep the scope: the caller must hold it
    // until the task has finished.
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

// Must not take lock() again, since it would wait for the section its own caller holds.
QCoro::Task<> ProVaultOfflineCachePersistor::rewriteHeld(const SyncScope& scope, int64_t index, Rewrite rewrite) {
    scope.requireHeld(lock());
    return offlineCachePersistInWorker(TessarynFiles::getFile(fileName(index)), true, std::move(rewrite));
}

QCoro::Task<> ProVaultOfflineCachePersistor::writeMade(int64_t index, std::function<std::string()> make) {
    SyncScope scope = co_await lock().acquire();
    // The lambda ignores its argument and always returns a value, so a write follows unless make
    // throws.
    auto writing = offlineCachePersistInWorker(
        TessarynFiles::getFile(fileName(index)), false,
        [make = std::move(make)](std::optional<QByteArray>) { return std::optional<std::string>(make()); });
    // Awaited while scope is alive, so the lock is released only after the worker has finished.
    co_await std::move(writing);
}
