// Biometric unlock. This platform has none: the set-up is never stored, and
// what needs biometry answers that it is not available.

#include "business_logic/business_state/exceptions/BiometryExceptions.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

QCoro::Task<bool> PersoVaultEngine::isBiometrySetup() {
    const auto self = shared_from_this();
    auto asking = BiometryPersistor::hasBiometrySetup(m_description.index);
    co_return co_await std::move(asking);
}

QCoro::Task<> PersoVaultEngine::setupAuthenticationWithBiometrics() {
    const auto self = shared_from_this();
    auto storing = BiometryPersistor::setupBiometry(m_description.index, masterPassword());
    co_await std::move(storing);
}

QCoro::Task<> PersoVaultEngine::setupAuthenticationWithoutBiometrics() {
    const auto self = shared_from_this();
    auto removing = BiometryPersistor::unsetupBiometry(m_description.index);
    co_await std::move(removing);
}

QCoro::Task<> PersoVaultEngine::_updateMasterPasswordInKeychain() {
    const auto self = shared_from_this();
    auto asking = BiometryPersistor::hasBiometrySetup(m_description.index);
    if (!co_await std::move(asking)) co_return;
    auto storing = setupAuthenticationWithBiometrics();
    co_await std::move(storing);
}

// False without a set-up; with one, the platform's answer (it has no biometry
// and fails).
QCoro::Task<bool> PersoVaultEngine::checkAuthorizationWithBiometry() {
    const auto self = shared_from_this();
    auto asking = BiometryPersistor::hasBiometrySetup(m_description.index);
    if (!co_await std::move(asking)) co_return false;
    auto reading = BiometryPersistor::getPasswordWithBiometry(m_description.index);
    (void)co_await std::move(reading);
    co_return true;
}

// Unlocks with the password kept for biometric unlock.
QCoro::Task<> PersoVaultEngine::authenticateWithBiometry(bool cancelled) {
    const auto self = shared_from_this();
    if (cancelled) throw BiometricCancelledByUserException();
    auto asking = BiometryPersistor::hasBiometrySetup(m_description.index);
    if (!co_await std::move(asking)) throw BiometryNotUsedException();
    auto reading = BiometryPersistor::getPasswordWithBiometry(m_description.index);
    const QString password = co_await std::move(reading);
    auto unlocking = authWithPassword(password);
    co_await std::move(unlocking);
}
