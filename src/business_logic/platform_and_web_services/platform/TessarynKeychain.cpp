/*
 * Forwards each call to the TessarynPlatform function of the same name and returns its task
 * unchanged. These are plain functions, not coroutines, so results and failures reach the caller
 * as the platform's task gives them.
 */
#include "business_logic/platform_and_web_services/platform/TessarynKeychain.h"

#include "tessaryn_core/TessarynPlatform.h"

QCoro::Task<KeychainDeleteResult> TessarynKeychain::deleteKeychainItem(QString name) {
    return TessarynPlatform::deleteKeychainItem(std::move(name));
}

QCoro::Task<bool> TessarynKeychain::hasBiometricSecureItem(QString name) {
    return TessarynPlatform::hasBiometricSecureItem(std::move(name));
}

QCoro::Task<> TessarynKeychain::upsertBiometricSecureItem(QString name, QString value) {
    return TessarynPlatform::upsertBiometricSecureItem(std::move(name), std::move(value));
}

QCoro::Task<QString> TessarynKeychain::getBiometricSecureItem(QString name) {
    return TessarynPlatform::getBiometricSecureItem(std::move(name));
}
