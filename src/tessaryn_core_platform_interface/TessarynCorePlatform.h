#pragma once

// The system's own platform interface, as far as the core layer forwards to it:
// the compatibility text format (formatK001) and the compatibility operations of
// the browser-extension set-up. The platform layer registers the implementation
// at start-up; while none is registered, every forwarded operation fails with
// NotImplementedError.

#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>

#include <memory>

class TessarynCorePlatform {
public:
    virtual ~TessarynCorePlatform() = default;

    // The formatK001 text of text under a 64-byte key (raw bytes).
    virtual QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key) = 0;
    // Reads a formatK001 text with a 64-byte key (raw bytes).
    virtual QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) = 0;

    // Compatibility-format public-key encryption, password encryption and
    // private-key check (this platform implements none of them).
    virtual QCoro::Task<QString> encryptWithPublicKey(QString text, QString publicKey) = 0;
    virtual QCoro::Task<QString> encryptWithPassword(QString text, QString password) = 0;
    virtual QCoro::Task<bool> verifyPrivateKey(QString privateKey, QString publicKey) = 0;

    // The registered implementation, or nullptr.
    static std::shared_ptr<TessarynCorePlatform> instance();
    // Registers the implementation (nullptr removes it).
    static void setInstance(std::shared_ptr<TessarynCorePlatform> platform);
};
