#pragma once

// The compatibility cryptography used with browser extensions that need the
// formatK001 texts (AES-CBC with HMAC). The texts themselves are computed by the
// platform layer; this facade makes the 64-byte keys and forwards the rest to
// the registered TessarynCorePlatform. With no platform registered, every
// forwarded operation fails with NotImplementedError.

#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>

class SafariCompatibleCryptography {
public:
    // Base64 of 64 random bytes (88 characters): the AES key, then the HMAC key.
    static QString generateRandomDoubleSecretKey();

    // The formatK001 text of text under a 64-byte key (raw bytes).
    static QCoro::Task<QString> encryptWithKey(QString text, QByteArray key);
    // Reads a formatK001 text with a 64-byte key (raw bytes).
    static QCoro::Task<DecryptionResult> decryptWithKey(QString text, QByteArray key);

    // Forwarded to the platform, which on Linux implements none of them.
    static QCoro::Task<QString> encryptWithPublicKey(QString text, QString publicKey);
    static QCoro::Task<QString> encryptWithPassword(QString text, QString password);
    static QCoro::Task<bool> verifyPrivateKey(QString privateKey, QString publicKey);
};
