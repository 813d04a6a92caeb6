#pragma once

// The keychain items of the biometric unlock, through the platform. On this
// platform nothing is ever stored: deleting succeeds, nothing is found, and
// storing or reading fails as not available.

#include "tessaryn_core_platform_interface/KeychainDeleteResult.h"

#include <QCoroTask>
#include <QString>

class TessarynKeychain {
public:
    static QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString name);
    static QCoro::Task<bool> hasBiometricSecureItem(QString name);
    static QCoro::Task<> upsertBiometricSecureItem(QString name, QString value);
    static QCoro::Task<QString> getBiometricSecureItem(QString name);
};
