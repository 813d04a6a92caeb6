/*
 * Keeps a vault's master password in the keychain for biometric unlock, with a per-vault flag in
 * the settings store recording that it is set up. The flag is the quick answer and the keychain
 * item the fallback: hasBiometrySetup restores a missing or false flag when it finds the item.
 * Setting up and removing therefore both change the keychain first and the flag second.
 */
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"

#include "business_logic/business_state/exceptions/BiometryExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/TessarynKeychain.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/TextForm.h"
#include "tessaryn_core/TessarynPlatform.h"

namespace {

QString usesBiometryKey(int64_t index) {
    return SimpleStorage::buildKeyForVault(index, QString::fromLatin1(PreferenceKeys::kUsesBiometry));
}

}  // namespace

QString BiometryPersistor::keychainItemName(int64_t index) {
    return QStringLiteral("vault") + QString::number(index) + QStringLiteral(".PASSWORD");
}

QCoro::Task<bool> BiometryPersistor::isBiometryAvailable() {
    const BiometryAvailabilityStatus status = co_await TessarynPlatform::getBiometryAvailability();
    addLog(QStringLiteral("- TessarynPlatform.getBiometryAvailability ") + biometryAvailabilityStatusTextForm(status));
    // Any other status, including one where biometry exists but is not enrolled, answers false.
    co_return status == BiometryAvailabilityStatus::availableAndEnrolled;
}

QCoro::Task<bool> BiometryPersistor::hasBiometrySetup(int64_t index) {
    const bool usesBiometry = (co_await SimpleStorage::get<bool>(usesBiometryKey(index))).value_or(false);
    addLog(QStringLiteral("- hasBiometrySetup usesBiometry ") + textform::of(usesBiometry));
    // A true flag is believed without asking the keychain, so the item itself is not checked on
    // this path.
    if (usesBiometry) co_return true;

    const bool hasValueInKeychain = co_await TessarynKeychain::hasBiometricSecureItem(keychainItemName(index));
    addLog(QStringLiteral("- hasBiometrySetup hasValueInKeychain ") + textform::of(hasValueInKeychain));
    if (!hasValueInKeychain) co_return false;
    // Repairs the flag, for instance after a setup whose keychain write succeeded but whose
    // settings write failed; later calls then stop at the flag.
    co_await SimpleStorage::set<bool>(usesBiometryKey(index), true);
    co_return true;
}

QCoro::Task<> BiometryPersistor::unsetupBiometry(int64_t index) {
    // The item goes first: if this raises, the flag is left unchanged. With the flag cleared but
    // the item still present, hasBiometrySetup would set the flag to true again.
    co_await TessarynKeychain::deleteKeychainItem(keychainItemName(index));
    co_await SimpleStorage::set<bool>(usesBiometryKey(index), false);
}

QCoro::Task<> BiometryPersistor::setupBiometry(int64_t index, QString password) {
    if (password.isEmpty()) throw BiometrySetupException();
    co_await TessarynKeychain::upsertBiometricSecureItem(keychainItemName(index), std::move(password));
    // Reached only once the keychain has taken the password, so a failed upsert does not set the
    // flag.
    co_await SimpleStorage::set<bool>(usesBiometryKey(index), true);
}

QCoro::Task<QString> BiometryPersistor::getPasswordWithBiometry(int64_t index) {
    // The flag is not consulted; a keychain failure reaches the caller as it is.
    co_return co_await TessarynKeychain::getBiometricSecureItem(keychainItemName(index));
}
