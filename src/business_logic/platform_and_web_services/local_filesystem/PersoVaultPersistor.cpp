/*
 * Maps a vault index to its data file and hands reading and writing to TessarynFiles, which takes
 * the shared lock passed along and does the work in a worker thread.
 */
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

QString PersoVaultPersistor::fileName(int64_t index) {
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".DATA.txt");
}

AsyncLock& PersoVaultPersistor::lock() {
    // Static, so it outlives every task that holds a reference to it; operations on different
    // indexes queue behind each other too.
    static AsyncLock instance;
    return instance;
}

QCoro::Task<std::optional<QString>> PersoVaultPersistor::read(int64_t index) {
    return TessarynFiles::readTextInWorker(lock(), fileName(index));
}

QCoro::Task<> PersoVaultPersistor::write(int64_t index, QString text) {
    return TessarynFiles::writeTextInWorker(lock(), fileName(index), std::move(text));
}

QCoro::Task<> PersoVaultPersistor::writeBytes(int64_t index, QByteArray bytes) {
    return TessarynFiles::writeBytesInWorker(lock(), fileName(index), std::move(bytes));
}
