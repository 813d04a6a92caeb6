#pragma once

// The system's own platform interface: everything the application asks of the
// machine beyond files and sockets (the application directory, the clipboard
// with timed clearing, the keychain and biometry, the compatibility text
// format formatK001). The program registers its platform's implementation
// first thing at start-up; the rest of the system reaches it through the
// TessarynPlatform facade (platform layer) or, from this layer, through
// instance().
//
// An implementation overrides what its platform provides; every operation it
// leaves alone fails with NotImplementedError. While no implementation is
// registered, every forwarded operation fails the same way.

#include "tessaryn_core_platform_interface/BiometryAvailabilityStatus.h"
#include "tessaryn_core_platform_interface/DecryptionResult.h"
#include "tessaryn_core_platform_interface/KeychainDeleteResult.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class TessarynCorePlatform {
public:
    virtual ~TessarynCorePlatform() = default;

    // The formatK001 text of text under a 64-byte key (raw bytes).
    virtual QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key) = 0;
    // Reads a formatK001 text with a 64-byte key (raw bytes).
    virtual QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) = 0;

    // Compatibility-format public-key encryption, password encryption and
    // private-key check (the Linux platform implements none of them).
    virtual QCoro::Task<QString> encryptWithPublicKey(QString text, QString publicKey);
    virtual QCoro::Task<QString> encryptWithPassword(QString text, QString password);
    virtual QCoro::Task<bool> verifyPrivateKey(QString privateKey, QString publicKey);

    // The application's own directory, created with its parents when missing;
    // none when the system gives no location.
    virtual std::optional<QString> getFilesDir();
    // The desktop's proxy setting as a proxy text ("PROXY host:port; DIRECT");
    // none when proxies come from the environment alone.
    virtual std::optional<QString> getSystemProxyConfig();
    // Puts a secret on the system clipboard and, when delay is above zero,
    // clears the clipboard once delay has passed if it still holds that text.
    // A newer sensitive copy replaces the pending clearing. Event-loop thread.
    virtual void copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay);

    // The keychain and the biometric unlock.
    virtual QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString name);
    virtual QCoro::Task<bool> hasBiometricSecureItem(QString name);
    virtual QCoro::Task<QString> getBiometricSecureItem(QString name);
    virtual QCoro::Task<> upsertBiometricSecureItem(QString name, QString value);
    virtual QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability();

    // The registered implementation, or nullptr.
    static std::shared_ptr<TessarynCorePlatform> instance();
    // The registered implementation; throws NotImplementedError naming
    // operation when none is registered.
    static std::shared_ptr<TessarynCorePlatform> requireInstance(const char* operation);
    // Registers the implementation (nullptr removes it).
    static void setInstance(std::shared_ptr<TessarynCorePlatform> platform);
};
