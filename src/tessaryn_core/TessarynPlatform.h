#pragma once

// The one road from the rest of the system to the machine (beyond files and
// sockets): each operation forwards to the registered TessarynCorePlatform
// (TessarynCoreLinux on this platform). With no platform registered every
// forwarded operation fails with NotImplementedError; isIOS16OrLess and
// isStoreApp answer without one.

#include "tessaryn_core_platform_interface/BiometryAvailabilityStatus.h"
#include "tessaryn_core_platform_interface/DecryptionResult.h"
#include "tessaryn_core_platform_interface/KeychainDeleteResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class TessarynPlatform {
public:
    // The application's directory, created with its parents when missing; none
    // when the system gives no location.
    static std::optional<QString> getFilesDir();
    // The desktop's proxy setting; none on Linux (proxies come from the environment).
    static std::optional<QString> getSystemProxyConfig();
    // Puts a secret on the clipboard, cleared after delay if still there (0: kept).
    static void copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay);

    static QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString name);
    static QCoro::Task<bool> hasBiometricSecureItem(QString name);
    static QCoro::Task<QString> getBiometricSecureItem(QString name);
    static QCoro::Task<> upsertBiometricSecureItem(QString name, QString value);
    static QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability();

    // Always false here.
    static bool isIOS16OrLess() { return false; }
    // Always true here: the installation counts as a store installation.
    static bool isStoreApp() { return true; }

    // The formatK001 text of text under a 64-byte key (raw bytes).
    static QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key);
    // Reads a formatK001 text with a 64-byte key (raw bytes).
    static QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key);
};
