// The batch reader of formatK002 texts gives what the single-text reader gives.

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/SecretKeyBatchDecryptor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <optional>
#include <string>

namespace {

using Crypto = TessarynCryptographyV2;

class SecretKeyBatchDecryptorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Crypto::initSync(); }

    // The clear text the batch gives, none when it does not open.
    static std::optional<std::string> openWith(SecretKeyBatchDecryptor& batch, const QString& text) {
        // An empty clear text still fills the optional with an empty string, so it stays distinct
        // from a text that did not open.
        std::optional<std::string> clear;
        // The bytes reach the callback as a view that owns nothing, so they are copied into the
        // string before the callback returns.
        if (!batch.open(text, [&clear](std::string_view bytes) { clear.emplace(bytes); })) return std::nullopt;
        return clear;
    }

    // A formatK002 text of raw bytes, written with libsodium directly.
    QString rawText(const QByteArray& clear) const {
        QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
        randombytes_buf(nonce.data(), nonce.size());
        // The box carries a 16-byte authentication tag besides the encrypted bytes, so two clear
        // bytes need a box of 18.
        QByteArray box(clear.size() + crypto_secretbox_MACBYTES, '\0');
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                              reinterpret_cast<const unsigned char*>(clear.constData()), clear.size(),
                              reinterpret_cast<const unsigned char*>(nonce.constData()),
                              reinterpret_cast<const unsigned char*>(key.constData()));
        // The standard base64 alphabet has no hyphen, so splitting the text at hyphens gives back
        // exactly the tag, the nonce and the box.
        return "formatK002-" + QString::fromLatin1(nonce.toBase64()) + "-" + QString::fromLatin1(box.toBase64());
    }

    const QByteArray key = QByteArray(32, '\x42');
};

TEST_F(SecretKeyBatchDecryptorTest, TextsOfEverySizeOpenLikeTheSingleReaderInOneBatch) {
    SecretKeyBatchDecryptor batch(key);
    // Growing, shrinking and growing again: the scratch buffer is reused and enlarged.
    const QString texts[] = {QStringLiteral("{\"T\":\"createFolder\",\"name\":\"Banque \u00e9t\u00e9 \U0001F3E6\"}"),
                             QString(), QString(5000, u'z'), QStringLiteral("short"), QString(70000, u'y')};
    for (const QString& clear : texts) {
        const QString text = Crypto::encryptWithSecretKey(clear, key);
        // The batch gives UTF-8 bytes while the single reader gives a QString in a result, so each
        // is compared in its own form.
        EXPECT_EQ(openWith(batch, text), clear.toStdString());
        EXPECT_EQ(Crypto::decryptWithSecretKey(text, key), DecryptionResult::success(clear));
    }
    // Fields after the box are not read.
    EXPECT_EQ(openWith(batch, Crypto::encryptWithSecretKey(QStringLiteral("same"), key) + "-extra"), "same");
}

TEST_F(SecretKeyBatchDecryptorTest, AWrongKeyOrAnAlteredBoxDoesNotOpenAndTheBatchGoesOn) {
    SecretKeyBatchDecryptor batch(key);
    // Same length as the right key but other bytes, so the constructor accepts it and the mismatch
    // shows only when a text is opened.
    SecretKeyBatchDecryptor other(QByteArray(32, '\x43'));
    const QString text = Crypto::encryptWithSecretKey(QStringLiteral("event"), key);
    QStringList fields = text.split(u'-');
    QByteArray box = QByteArray::fromBase64(fields[2].toLatin1());
    // One flipped bit is enough. libsodium puts the authentication tag at the front of the box, so
    // this alters the tag and leaves the encrypted bytes as they were.
    box[0] = static_cast<char>(box[0] ^ 1);
    fields[2] = QString::fromLatin1(box.toBase64());
    bool used = false;
    // A box that fails authentication is reported by a false return, not by an exception, and the
    // callback must not run, so no unauthenticated bytes reach the caller.
    EXPECT_FALSE(batch.open(fields.join(u'-'), [&used](std::string_view) { used = true; }));
    EXPECT_FALSE(other.open(text, [&used](std::string_view) { used = true; }));
    EXPECT_FALSE(used);
    EXPECT_EQ(openWith(batch, text), "event");
}

TEST_F(SecretKeyBatchDecryptorTest, MalformedTextsAndKeysAreTheSameTypedErrors) {
    SecretKeyBatchDecryptor batch(key);
    const QString good = Crypto::encryptWithSecretKey(QStringLiteral("event"), key);
    const QString nonce = good.split(u'-')[1];
    // The five bytes of "event" give a box of 5 + 16 = 21 bytes, which base64 writes as 28
    // characters without padding. Chopping one off below leaves 27, which is not a whole number of
    // four-character groups.
    const QString box = good.split(u'-')[2];
    const QString malformed[] = {
        "formatK002-" + nonce,                                                  // two fields
        QStringLiteral("formatK002"),                                           // tag only
        "formatK002-%%%%-" + box,                                               // nonce not base64
        "formatK002-" + QString::fromLatin1(QByteArray(23, 'n').toBase64()) + "-" + box,  // nonce of 23 bytes
        "formatK002-" + nonce + "-" + QString::fromLatin1(QByteArray(10, 'b').toBase64()),  // box of 10 bytes
        "formatK002-" + nonce + "-" + box.chopped(1),                           // box not base64
        rawText(QByteArray("\xc3\x28")),                                        // clear bytes not UTF-8
    };
    // Each text goes through both readers, which keeps their error types in step; a change to the
    // checks of one has to be made in the other too.
    for (const QString& text : malformed) {
        EXPECT_THROW((void)openWith(batch, text), CryptoInputError) << text.toStdString();
        EXPECT_THROW((void)Crypto::decryptWithSecretKey(text, key), CryptoInputError) << text.toStdString();
    }
    // Another format's tag is a different error from a damaged formatK002 text, so callers can
    // tell the two apart.
    EXPECT_THROW((void)openWith(batch, QStringLiteral("formatP003-argon2id13-2-67108864-a---b-c")),
                 BadCryptoFormatException);
    // The key length is checked on construction, one byte either side of the required 32, before
    // any text is given.
    EXPECT_THROW(SecretKeyBatchDecryptor(QByteArray(31, '\x42')), CryptoInputError);
    EXPECT_THROW(SecretKeyBatchDecryptor(QByteArray(33, '\x42')), CryptoInputError);
    EXPECT_EQ(openWith(batch, good), "event");  // still usable
}

TEST_F(SecretKeyBatchDecryptorTest, AFailureInsideTheCallerPassesOnAndTheBatchGoesOn) {
    SecretKeyBatchDecryptor batch(key);
    const QString text = Crypto::encryptWithSecretKey(QStringLiteral("event"), key);
    // The text itself is valid, so the callback does run; what it throws must leave open with its
    // type unchanged and not be turned into a false return or a crypto error.
    EXPECT_THROW((void)batch.open(text, [](std::string_view) { throw std::runtime_error("parse"); }),
                 std::runtime_error);
    // The same batch opens the same text afterwards, so the exception must not leave its internal
    // state half used.
    EXPECT_EQ(openWith(batch, text), "event");
}

}  // namespace
