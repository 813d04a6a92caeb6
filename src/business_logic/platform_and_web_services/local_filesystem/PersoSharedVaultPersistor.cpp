/*
 * Keeps each shared vault's text in a file of its own, with the file name serving both as the path
 * and as the key of the lock. Every operation builds the name first, so a refused identifier fails
 * before a lock is looked up.
 */
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The empty check is needed because all_of is true for an empty range. Neither "/" nor "." passes,
// so an identifier cannot change the directory: "12_7" is accepted, "../1" is not.
bool isSafeSharedVaultId(const QString& id) {
    if (id.isEmpty()) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'_'; });
}

}  // namespace

QString PersoSharedVaultPersistor::fileName(int64_t index, const QString& sharedVaultId) {
    if (!isSafeSharedVaultId(sharedVaultId)) throw InvalidSharedVaultIdException();
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".sharedVault") + sharedVaultId +
           QStringLiteral(".txt");
}

AsyncLock& PersoSharedVaultPersistor::lockFor(const QString& fileName) {
    static std::map<QString, std::unique_ptr<AsyncLock>> locks;
    // A new name inserts a null pointer, filled on the next line. Entries are never erased, so the
    // returned reference stays valid.
    std::unique_ptr<AsyncLock>& lock = locks[fileName];
    if (!lock) lock = std::make_unique<AsyncLock>();
    return *lock;
}

QCoro::Task<std::optional<QString>> PersoSharedVaultPersistor::read(int64_t index, QString sharedVaultId) {
    const QString name = fileName(index, sharedVaultId);
    co_return co_await TessarynFiles::readTextInWorker(lockFor(name), name);
}

QCoro::Task<> PersoSharedVaultPersistor::write(int64_t index, QString sharedVaultId, QString text) {
    const QString name = fileName(index, sharedVaultId);
    co_await TessarynFiles::writeTextInWorker(lockFor(name), name, std::move(text));
}

bool PersoSharedVaultPersistor::hasFile(int64_t index, const QString& sharedVaultId) {
    return QFileInfo::exists(TessarynFiles::getFile(fileName(index, sharedVaultId)));
}

QCoro::Task<> PersoSharedVaultPersistor::deleteFile(int64_t index, QString sharedVaultId) {
    const QString name = fileName(index, sharedVaultId);
    // Held until the coroutine ends, so the removal waits for operations queued earlier on this
    // name.
    SyncScope scope = co_await lockFor(name).acquire();
    TessarynFiles::removeFile(TessarynFiles::getFile(name));
}
