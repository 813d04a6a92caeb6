/*
 * Passes static calls on to whichever platform object is registered, adding no logic or state of
 * its own. Plain operations look up the instance and call it directly, while those that return a
 * task go through forwardToPlatform with a member pointer. A platform therefore has to be
 * registered before the first call. The quoted name in each call identifies the operation when the
 * lookup fails, so keep it equal to the method's name.
 */
#include "tessaryn_core/TessarynPlatform.h"

#include "tessaryn_core_platform_interface/ForwardToPlatform.h"

std::optional<QString> TessarynPlatform::getFilesDir() {
    return TessarynCorePlatform::requireInstance("getFilesDir")->getFilesDir();
}

std::optional<QString> TessarynPlatform::getSystemProxyConfig() {
    return TessarynCorePlatform::requireInstance("getSystemProxyConfig")->getSystemProxyConfig();
}

void TessarynPlatform::copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay) {
    TessarynCorePlatform::requireInstance("copySensitiveDataToClipboard")->copySensitiveDataToClipboard(text, delay);
}

// Not a coroutine itself: it returns the task that forwardToPlatform makes, and the name is moved
// along because it is not needed here afterwards.
QCoro::Task<KeychainDeleteResult> TessarynPlatform::deleteKeychainItem(QString name) {
    return forwardToPlatform("deleteKeychainItem", &TessarynCorePlatform::deleteKeychainItem, std::move(name));
}

QCoro::Task<bool> TessarynPlatform::hasBiometricSecureItem(QString name) {
    return forwardToPlatform("hasBiometricSecureItem", &TessarynCorePlatform::hasBiometricSecureItem, std::move(name));
}

QCoro::Task<QString> TessarynPlatform::getBiometricSecureItem(QString name) {
    return forwardToPlatform("getBiometricSecureItem", &TessarynCorePlatform::getBiometricSecureItem, std::move(name));
}

QCoro::Task<> TessarynPlatform::upsertBiometricSecureItem(QString name, QString value) {
    return forwardToPlatform("upsertBiometricSecureItem", &TessarynCorePlatform::upsertBiometricSecureItem,
                             std::move(name), std::move(value));
}

QCoro::Task<BiometryAvailabilityStatus> TessarynPlatform::getBiometryAvailability() {
    return forwardToPlatform("getBiometryAvailability", &TessarynCorePlatform::getBiometryAvailability);
}

// The key is moved on rather than copied, so this function keeps no reference of its own to the
// key bytes.
QCoro::Task<QString> TessarynPlatform::encryptToStringWithKey(QString text, QByteArray key) {
    return forwardToPlatform("encryptToStringWithKey", &TessarynCorePlatform::encryptToStringWithKey, std::move(text),
                             std::move(key));
}

QCoro::Task<DecryptionResult> TessarynPlatform::decryptStringWithKey(QString text, QByteArray key) {
    return forwardToPlatform("decryptStringWithKey", &TessarynCorePlatform::decryptStringWithKey, std::move(text),
                             std::move(key));
}
