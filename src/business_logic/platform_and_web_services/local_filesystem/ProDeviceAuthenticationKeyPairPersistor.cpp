/*
 * Binds the authentication key pair's file name and its own lock to the shared
 * ProDeviceKeyPairFile routines, which do the locking, JSON conversion and file access.
 */
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceKeyPairFile.h"
#include "business_logic/services/foundation/AsyncLock.h"

QString ProDeviceAuthenticationKeyPairPersistor::fileName(int64_t index) {
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".deviceAuthenticationKeyPair.txt");
}

AsyncLock& ProDeviceAuthenticationKeyPairPersistor::lock() {
    // One instance for all indexes, kept for the run because the returned tasks refer to it.
    static AsyncLock instance;
    return instance;
}

QCoro::Task<std::optional<Base64KeyPair>> ProDeviceAuthenticationKeyPairPersistor::get(int64_t index) {
    return ProDeviceKeyPairFile::get(lock(), fileName(index));
}

QCoro::Task<> ProDeviceAuthenticationKeyPairPersistor::set(int64_t index, Base64KeyPair keyPair) {
    return ProDeviceKeyPairFile::set(lock(), fileName(index), std::move(keyPair));
}
