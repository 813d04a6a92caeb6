#pragma once

// A vault's biometric unlock: its master password kept in the keychain as the
// item "vault<index>.PASSWORD", and the vault's setting "USES_BIOMETRY". This
// platform has no biometry: nothing is available, nothing is ever set up, and
// setting up or reading fails (NotImplementedError from the platform).

#include <QCoroTask>
#include <QString>

#include <cstdint>

class BiometryPersistor {
public:
    // "vault" + index + ".PASSWORD".
    static QString keychainItemName(int64_t index);

    // True only when the platform answers availableAndEnrolled; logs
    // "- TessarynPlatform.getBiometryAvailability " and the status's text form.
    static QCoro::Task<bool> isBiometryAvailable();

    // True when "USES_BIOMETRY" is true; otherwise asks the keychain for the
    // item and, when it is there, stores "USES_BIOMETRY" true and answers true.
    // Logs "- hasBiometrySetup usesBiometry " + the stored flag and, when it
    // asks the keychain, "- hasBiometrySetup hasValueInKeychain " + the answer.
    static QCoro::Task<bool> hasBiometrySetup(int64_t index);

    // Deletes the keychain item and stores "USES_BIOMETRY" false.
    static QCoro::Task<> unsetupBiometry(int64_t index);

    // Stores password in the keychain, then "USES_BIOMETRY" true. An empty
    // password raises BiometrySetupException before anything else.
    static QCoro::Task<> setupBiometry(int64_t index, QString password);

    // The master password kept in the keychain.
    static QCoro::Task<QString> getPasswordWithBiometry(int64_t index);
};
