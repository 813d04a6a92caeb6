/*
 * Keeps the current platform in the ServiceRegistry and gives the optional operations a default
 * body that throws NotImplementedError. setInstance stores or removes the implementation, instance
 * looks it up, and requireInstance turns a missing one into an exception. The defaults that return
 * a task deliver the failure to whoever awaits it, while the plain ones throw out of the call
 * itself.
 */
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <string>

namespace {

[[noreturn]] void notImplemented(const char* operation) {
    throw NotImplementedError(std::string(operation) + " is not implemented on this platform");
}

}  // namespace

std::shared_ptr<TessarynCorePlatform> TessarynCorePlatform::instance() {
    return ServiceRegistry::instance().get<TessarynCorePlatform>();
}

std::shared_ptr<TessarynCorePlatform> TessarynCorePlatform::requireInstance(const char* operation) {
    // The local shared_ptr holds the platform from the test to the return, even if setInstance
    // replaces it meanwhile.
    auto platform = instance();
    if (!platform) throw NotImplementedError(std::string(operation) + " is not available: no platform registered");
    return platform;
}

void TessarynCorePlatform::setInstance(std::shared_ptr<TessarynCorePlatform> platform) {
    if (platform) ServiceRegistry::instance().registerService<TessarynCorePlatform>(std::move(platform));
    else ServiceRegistry::instance().unregisterService<TessarynCorePlatform>();
}

// ---- operations an implementation does not provide ----

QCoro::Task<QString> TessarynCorePlatform::encryptWithPublicKey(QString, QString) {
    notImplemented("encryptWithPublicKey");
    // Not reached, yet needed: co_return makes this a coroutine, so the exception is stored in the
    // task and rethrown at co_await. Without it the throw would leave the call directly.
    co_return QString();
}

QCoro::Task<QString> TessarynCorePlatform::encryptWithPassword(QString, QString) {
    notImplemented("encryptWithPassword");
    co_return QString();
}

QCoro::Task<bool> TessarynCorePlatform::verifyPrivateKey(QString, QString) {
    notImplemented("verifyPrivateKey");
    co_return false;
}

// No return value is needed after the call, because notImplemented is marked noreturn.
std::optional<QString> TessarynCorePlatform::getFilesDir() { notImplemented("getFilesDir"); }

std::optional<QString> TessarynCorePlatform::getSystemProxyConfig() { notImplemented("getSystemProxyConfig"); }

void TessarynCorePlatform::copySensitiveDataToClipboard(const QString&, std::chrono::seconds) {
    notImplemented("copySensitiveDataToClipboard");
}

QCoro::Task<KeychainDeleteResult> TessarynCorePlatform::deleteKeychainItem(QString) {
    notImplemented("deleteKeychainItem");
    co_return KeychainDeleteResult{};
}

QCoro::Task<bool> TessarynCorePlatform::hasBiometricSecureItem(QString) {
    notImplemented("hasBiometricSecureItem");
    co_return false;
}

QCoro::Task<QString> TessarynCorePlatform::getBiometricSecureItem(QString) {
    notImplemented("getBiometricSecureItem");
    co_return QString();
}

QCoro::Task<> TessarynCorePlatform::upsertBiometricSecureItem(QString, QString) {
    notImplemented("upsertBiometricSecureItem");
    co_return;
}

QCoro::Task<BiometryAvailabilityStatus> TessarynCorePlatform::getBiometryAvailability() {
    notImplemented("getBiometryAvailability");
    co_return BiometryAvailabilityStatus::notAvailable;
}
