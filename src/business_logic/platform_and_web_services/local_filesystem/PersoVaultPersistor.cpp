#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

QString PersoVaultPersistor::fileName(int64_t index) {
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".DATA.txt");
}

AsyncLock& PersoVaultPersistor::lock() {
    static AsyncLock instance;
    return instance;
}

QCoro::Task<std::optional<QString>> PersoVaultPersistor::read(int64_t index) {
    SyncScope scope = co_await lock().acquire();
    const QString path = TessarynFiles::getFile(fileName(index));
    co_return co_await TessarynFiles::readTextInWorker(path);
}

QCoro::Task<> PersoVaultPersistor::write(int64_t index, QString text) {
    SyncScope scope = co_await lock().acquire();
    const QString path = TessarynFiles::getFile(fileName(index));
    co_await TessarynFiles::writeTextInWorker(path, std::move(text));
}
