/*
 * Opens a pro shared vault from its remote form and produces that form again. Two layers are
 * undone in order: the sharing key pair decrypts the vault's secret key, and that key decrypts the
 * content. The way back encrypts only the content and reuses the encrypted key as received. The
 * constructor decodes the key text itself, so an orchestrator cannot be built with a key of the
 * wrong length.
 */
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kProSharedVaultKeyBytes = 32;

// Throws CryptoInputError for any decoded length but 32; the message gives the size and not the
// key.
SecretBuffer proSharedVaultDecodedKey(const QString& secretKey) {
    QByteArray bytes = safeBase64Decode(secretKey);
    if (static_cast<std::size_t>(bytes.size()) != kProSharedVaultKeyBytes) {
        const auto size = bytes.size();
        wipeBytes(bytes);
        throw CryptoInputError("Pro shared vault key is " + std::to_string(size) + " bytes, 32 expected");
    }
    // The copy has to come before the wipe, which destroys the only decoded bytes.
    SecretBuffer key = SecretBuffer::copyOf(bytes);
    wipeBytes(bytes);
    return key;
}

}  // namespace

// Every standard exception, from decryption to the parsing of the JSON, becomes none, so a caller
// cannot tell a wrong key from malformed content.
std::optional<RawProSharedVaultContent> ProSharedVaultOrchestrator::openContent(const QString& encryptedData,
                                                                                 QByteArrayView key) {
    try {
        DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(encryptedData, key);
        if (!clear.isSuccess || !clear.decryptedText) return std::nullopt;
        const QByteArray utf8 = clear.decryptedText->toUtf8();
        clear.decryptedText->fill(u'\0');
        return RawProSharedVaultContent::fromJson(
            parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
    } catch (const std::exception&) {
        // Malformed text or content: the caller raises one typed error that
        // quotes neither.
        return std::nullopt;
    }
}

// m_key is decoded from the member and not from the parameter of the same name, which has already
// been moved from. This relies on secretKey being declared before m_key in the class, since
// members are initialised in declaration order.
ProSharedVaultOrchestrator::ProSharedVaultOrchestrator(AccessLevel accessLevel, QString encryptedKey,
                                                       QString lastUpdatedAt, QString name,
                                                       RawProSharedVaultContent content, int64_t id,
                                                       QString secretKey)
    : id(id), name(std::move(name)), accessLevel(accessLevel), lastUpdatedAt(std::move(lastUpdatedAt)),
      secretKey(std::move(secretKey)), content(std::move(content)), encryptedKey(std::move(encryptedKey)),
      m_key(proSharedVaultDecodedKey(this->secretKey)) {}

std::shared_ptr<ProSharedVaultOrchestrator> ProSharedVaultOrchestrator::fromRemoteData(
    const ProSharedVaultRemoteData& remoteData, const Base64KeyPair& sharingKeyPair) {
    QString secretKey;
    SecretBuffer key;
    // Covers both a failed decryption and a key of the wrong length; the two reach the caller as
    // the same typed error.
    try {
        secretKey = TessarynCryptographyV2::decryptWithPrivateKey(remoteData.encryptedKey, sharingKeyPair);
        key = proSharedVaultDecodedKey(secretKey);
    } catch (...) {
        // The error thrown below is given only the vault's id, so the original cause is reported
        // before it is replaced.
        reportException(std::current_exception(),
                        QStringLiteral("ProSharedVaultOrchestrator.fromRemoteData secret key decryption"));
        secretKey.fill(u'\0');
        throw SharedVaultSecretKeyDecryptionError(QString::number(remoteData.id));
    }
    // Uses the key decoded above; the constructor decodes the text once more for its own copy,
    // which is why secretKey is kept until then.
    std::optional<RawProSharedVaultContent> content = openContent(remoteData.encryptedData, key.view());
    if (!content) {
        secretKey.fill(u'\0');
        throw UnableToDecryptProSharedVaultException(remoteData.id, remoteData.name);
    }
    return std::make_shared<ProSharedVaultOrchestrator>(remoteData.accessLevel, remoteData.encryptedKey,
                                                        remoteData.lastUpdatedAt, remoteData.name,
                                                        std::move(*content), remoteData.id, std::move(secretKey));
}

// Encrypts the content as it stands at the call, local changes included, so the result is made
// afresh each time. As encryptedKey is unchanged and still wraps the same secret key,
// fromRemoteData can open the result with the same sharing key pair. The pending events are not
// part of it.
ProSharedVaultRemoteData ProSharedVaultOrchestrator::getCachableSharedVaultData() const {
    ProSharedVaultRemoteData data;
    data.id = id;
    data.name = name;
    data.accessLevel = accessLevel;
    data.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromStdString(compactJson(content.toJson())), m_key.view());
    data.encryptedKey = encryptedKey;
    data.lastUpdatedAt = lastUpdatedAt;
    return data;
}

// Pending events appear only as a count, and neither secretKey nor encryptedKey is added to the
// text.
QString ProSharedVaultOrchestrator::toString() const {
    return QStringLiteral("ProSharedVaultOrchestrator(id: ") + QString::number(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", accessLevel: ") + accessLevel.toString() + QStringLiteral(", lastUpdatedAt: ") +
           lastUpdatedAt + QStringLiteral(", pendingEvents: ") + QString::number(pendingEvents.size()) +
           QStringLiteral(", content: ") + content.toString() + u')';
}
