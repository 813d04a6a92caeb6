/*
 * Makes double-length random keys itself and hands the other operations to the registered platform
 * through forwardToPlatform. The forwarding methods are no coroutines: each returns the very task
 * that forwardToPlatform makes.
 */
#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"

#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "tessaryn_core_platform_interface/ForwardToPlatform.h"

QString SafariCompatibleCryptography::generateRandomDoubleSecretKey() {
    // Throws std::logic_error while TessarynCryptographyV2 has not been initialised; the
    // forwarding methods below make no such check themselves.
    QByteArray key = TessarynCryptographyV2::generateSecureRandomBytes(64);
    QString text = cryptotext::encodeBase64(key);
    // The raw bytes are wiped once encoded, but the returned text still holds the whole key.
    wipeBytes(key);
    return text;
}

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithKey(QString text, QByteArray key) {
    return forwardToPlatform("encryptToStringWithKey", &TessarynCorePlatform::encryptToStringWithKey, std::move(text),
                             std::move(key));
}

QCoro::Task<DecryptionResult> SafariCompatibleCryptography::decryptWithKey(QString text, QByteArray key) {
    return forwardToPlatform("decryptStringWithKey", &TessarynCorePlatform::decryptStringWithKey, std::move(text),
                             std::move(key));
}

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithPublicKey(QString text, QString publicKey) {
    return forwardToPlatform("encryptWithPublicKey", &TessarynCorePlatform::encryptWithPublicKey, std::move(text),
                             std::move(publicKey));
}

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithPassword(QString text, QString password) {
    return forwardToPlatform("encryptWithPassword", &TessarynCorePlatform::encryptWithPassword, std::move(text),
                             std::move(password));
}

QCoro::Task<bool> SafariCompatibleCryptography::verifyPrivateKey(QString privateKey, QString publicKey) {
    // The private key goes first. Both arguments are QString, so swapping them would still
    // compile.
    return forwardToPlatform("verifyPrivateKey", &TessarynCorePlatform::verifyPrivateKey, std::move(privateKey),
                             std::move(publicKey));
}
