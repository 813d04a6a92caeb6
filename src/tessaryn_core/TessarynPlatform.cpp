#include "tessaryn_core/TessarynPlatform.h"

#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

// Each asynchronous forwarder keeps the platform alive across its co_await.

std::optional<QString> TessarynPlatform::getFilesDir() {
    return TessarynCorePlatform::requireInstance("getFilesDir")->getFilesDir();
}

std::optional<QString> TessarynPlatform::getSystemProxyConfig() {
    return TessarynCorePlatform::requireInstance("getSystemProxyConfig")->getSystemProxyConfig();
}

void TessarynPlatform::copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay) {
    TessarynCorePlatform::requireInstance("copySensitiveDataToClipboard")->copySensitiveDataToClipboard(text, delay);
}

QCoro::Task<KeychainDeleteResult> TessarynPlatform::deleteKeychainItem(QString name) {
    auto platform = TessarynCorePlatform::requireInstance("deleteKeychainItem");
    co_return co_await platform->deleteKeychainItem(std::move(name));
}

QCoro::Task<bool> TessarynPlatform::hasBiometricSecureItem(QString name) {
    auto platform = TessarynCorePlatform::requireInstance("hasBiometricSecureItem");
    co_return co_await platform->hasBiometricSecureItem(std::move(name));
}

QCoro::Task<QString> TessarynPlatform::getBiometricSecureItem(QString name) {
    auto platform = TessarynCorePlatform::requireInstance("getBiometricSecureItem");
    co_return co_await platform->getBiometricSecureItem(std::move(name));
}

QCoro::Task<> TessarynPlatform::upsertBiometricSecureItem(QString name, QString value) {
    auto platform = TessarynCorePlatform::requireInstance("upsertBiometricSecureItem");
    co_await platform->upsertBiometricSecureItem(std::move(name), std::move(value));
}

QCoro::Task<BiometryAvailabilityStatus> TessarynPlatform::getBiometryAvailability() {
    auto platform = TessarynCorePlatform::requireInstance("getBiometryAvailability");
    co_return co_await platform->getBiometryAvailability();
}

QCoro::Task<QString> TessarynPlatform::encryptToStringWithKey(QString text, QByteArray key) {
    auto platform = TessarynCorePlatform::requireInstance("encryptToStringWithKey");
    co_return co_await platform->encryptToStringWithKey(std::move(text), std::move(key));
}

QCoro::Task<DecryptionResult> TessarynPlatform::decryptStringWithKey(QString text, QByteArray key) {
    auto platform = TessarynCorePlatform::requireInstance("decryptStringWithKey");
    co_return co_await platform->decryptStringWithKey(std::move(text), std::move(key));
}
