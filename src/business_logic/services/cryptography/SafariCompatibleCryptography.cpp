#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"

#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

QString SafariCompatibleCryptography::generateRandomDoubleSecretKey() {
    QByteArray key = TessarynCryptographyV2::generateSecureRandomBytes(64);
    QString text = cryptotext::encodeBase64(key);
    wipeBytes(key);
    return text;
}

// Each forwarder keeps the platform alive across its co_await.

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithKey(QString text, QByteArray key) {
    auto platform = TessarynCorePlatform::requireInstance("encryptToStringWithKey");
    co_return co_await platform->encryptToStringWithKey(std::move(text), std::move(key));
}

QCoro::Task<DecryptionResult> SafariCompatibleCryptography::decryptWithKey(QString text, QByteArray key) {
    auto platform = TessarynCorePlatform::requireInstance("decryptStringWithKey");
    co_return co_await platform->decryptStringWithKey(std::move(text), std::move(key));
}

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithPublicKey(QString text, QString publicKey) {
    auto platform = TessarynCorePlatform::requireInstance("encryptWithPublicKey");
    co_return co_await platform->encryptWithPublicKey(std::move(text), std::move(publicKey));
}

QCoro::Task<QString> SafariCompatibleCryptography::encryptWithPassword(QString text, QString password) {
    auto platform = TessarynCorePlatform::requireInstance("encryptWithPassword");
    co_return co_await platform->encryptWithPassword(std::move(text), std::move(password));
}

QCoro::Task<bool> SafariCompatibleCryptography::verifyPrivateKey(QString privateKey, QString publicKey) {
    auto platform = TessarynCorePlatform::requireInstance("verifyPrivateKey");
    co_return co_await platform->verifyPrivateKey(std::move(privateKey), std::move(publicKey));
}
