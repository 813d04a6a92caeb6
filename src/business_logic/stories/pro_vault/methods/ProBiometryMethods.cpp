// The biometric unlock of a Pro vault, through the vault index's biometric
// set-up. This platform has no biometry: no set-up is ever recorded, so the
// checks answer "not set up" and authentication goes on with the master password.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"

namespace {

QString proBiometryPasswordText(const std::optional<SecretBuffer>& password) {
    if (!password) return {};
    const QByteArrayView bytes = password->view();
    return QString::fromUtf8(bytes.data(), bytes.size());
}

}  // namespace

QCoro::Task<bool> ProVaultEngine::isBiometrySetup() {
    const int64_t vaultIndex = index();
    co_return co_await BiometryPersistor::hasBiometrySetup(vaultIndex);
}

QCoro::Task<> ProVaultEngine::setupAuthenticationWithBiometrics() {
    const auto self = shared_from_this();
    const int64_t vaultIndex = index();
    co_await BiometryPersistor::setupBiometry(vaultIndex, proBiometryPasswordText(m_proApi->masterPassword()));
}

QCoro::Task<> ProVaultEngine::setupAuthenticationWithoutBiometrics() {
    const int64_t vaultIndex = index();
    co_await BiometryPersistor::unsetupBiometry(vaultIndex);
}

QCoro::Task<> ProVaultEngine::_updateMasterPasswordInKeychain() {
    const auto self = shared_from_this();
    const int64_t vaultIndex = index();
    const bool recorded = co_await BiometryPersistor::hasBiometrySetup(vaultIndex);
    if (recorded) co_await setupAuthenticationWithBiometrics();
}

QCoro::Task<bool> ProVaultEngine::checkAuthorizationWithBiometry() {
    // Unlocking with a recorded set-up is not part of this platform.
    co_return false;
}

QCoro::Task<BiometryAuthCancelled> ProVaultEngine::proAuthenticateWithBiometry(bool forceUsingMasterPassword) {
    // The path that would use a recorded set-up is not part of this platform.
    (void)forceUsingMasterPassword;
    co_return BiometryAuthCancelled{};
}
