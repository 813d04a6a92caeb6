// formatK002 texts, random keys, key pairs, sealed boxes and signatures.

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

using Crypto = TessarynCryptographyV2;

QByteArray fromB64(const QString& text) { return QByteArray::fromBase64(text.toLatin1()); }
QString toB64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
// The pointer refers to the byte array's own buffer and is valid only while that array lives.
// Passing a temporary, as in u(fromB64(x)), works inside a single call because the temporary lasts
// until the full expression ends; storing the pointer would leave it dangling.
const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

// A formatK002 text of raw bytes, written with libsodium directly.
QString rawK002(const QByteArray& clear, const QByteArray& key) {
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), nonce.size());
    QByteArray box(clear.size() + crypto_secretbox_MACBYTES, '\0');
    // Going straight to libsodium allows clear bytes that are not valid UTF-8, which a text made
    // from a QString could not supply.
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()), u(clear), clear.size(), u(nonce), u(key));
    return "formatK002-" + toB64(nonce) + "-" + toB64(box);
}

// Replaces one hyphen-separated field and leaves the others alone: 0 is the tag, 1 the nonce, 2
// the box. The index must name a field that exists, as it is not checked.
QString withField(const QString& text, int index, const QString& value) {
    QStringList fields = text.split(u'-');
    fields[index] = value;
    return fields.join(u'-');
}

class SecretKeyCryptography : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Crypto::initSync(); }
    const QByteArray key = QByteArray(32, '\x42');
};

TEST_F(SecretKeyCryptography, K002RoundTripsWithTheExactLayout) {
    const QString texts[] = {QString(), QStringLiteral("{\"T\":\"createFolder\",\"name\":\"Banque \u00e9t\u00e9 \U0001F3E6\"}"),
                             QString(100000, u'z')};
    for (const QString& clear : texts) {
        const QString text = Crypto::encryptWithSecretKey(clear, key);
        const QStringList f = text.split(u'-');
        // An assertion that stops the test, because the lines below index the three fields.
        ASSERT_EQ(f.size(), 3);
        EXPECT_EQ(f[0], "formatK002");
        // The 24-byte nonce is a multiple of three, so its base64 is 32 characters with no
        // padding.
        EXPECT_EQ(f[1].size(), 32);
        EXPECT_EQ(fromB64(f[1]).size(), 24);
        EXPECT_EQ(fromB64(f[2]).size(), clear.toUtf8().size() + 16);
        if (clear.isEmpty()) {
            // For an empty text the box is the 16-byte tag alone, which base64 writes as 24
            // characters including two of padding.
            EXPECT_EQ(f[2].size(), 24);
        }
        EXPECT_EQ(Crypto::decryptWithSecretKey(text, key), DecryptionResult::success(clear));
    }
    // The form that takes UTF-8 bytes writes the same layout, read back the same.
    for (const QString& clear : texts) {
        const QByteArray text = Crypto::encryptUtf8WithSecretKey(clear.toUtf8(), key);
        EXPECT_EQ(text.split('-').size(), 3);
        // Only the sizes can be compared, since each call draws its own nonce and the contents
        // differ.
        EXPECT_EQ(text.size(), Crypto::encryptWithSecretKey(clear, key).size());
        EXPECT_EQ(Crypto::decryptWithSecretKey(QString::fromLatin1(text), key), DecryptionResult::success(clear));
    }
    const QString a = Crypto::encryptWithSecretKey(QStringLiteral("same"), key);
    const QString b = Crypto::encryptWithSecretKey(QStringLiteral("same"), key);
    EXPECT_NE(a, b);  // a new nonce each time
    EXPECT_EQ(Crypto::decryptWithSecretKey(b, key), DecryptionResult::success(QStringLiteral("same")));
    // Fields after the box are not read.
    EXPECT_EQ(Crypto::decryptWithSecretKey(a + "-extra", key), DecryptionResult::success(QStringLiteral("same")));
}

TEST_F(SecretKeyCryptography, K002WrongKeyOrAlteredTextGivesAnErrorResult) {
    const QString text = Crypto::encryptWithSecretKey(QStringLiteral("event"), key);
    QByteArray nonce = fromB64(text.split(u'-')[1]);
    // The nonce keeps its 24 bytes, so it passes the length check and the change is found only by
    // authentication.
    nonce[0] = static_cast<char>(nonce[0] ^ 1);
    QByteArray box = fromB64(text.split(u'-')[2]);
    // The last byte belongs to the encrypted text, as the authentication tag comes first in the
    // box.
    box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 1);
    // Well-formed input that fails authentication gives an error result; exceptions are kept for
    // input of the wrong shape, as the next test shows.
    EXPECT_EQ(Crypto::decryptWithSecretKey(text, QByteArray(32, '\x43')), DecryptionResult::error());
    EXPECT_EQ(Crypto::decryptWithSecretKey(withField(text, 1, toB64(nonce)), key), DecryptionResult::error());
    EXPECT_EQ(Crypto::decryptWithSecretKey(withField(text, 2, toB64(box)), key), DecryptionResult::error());
}

TEST_F(SecretKeyCryptography, K002MalformedInputIsATypedErrorForTheCaller) {
    const QString good = Crypto::encryptWithSecretKey(QStringLiteral("event"), key);
    struct Case {
        const char* name;
        QString text;
        QByteArray key;
    };
    // Every case has the formatK002 tag, so the format is recognised and the failure lies in a
    // field, in the key or in the decrypted bytes. The last one does open, and is refused only
    // when its bytes are read as UTF-8.
    const Case cases[] = {
        {"two fields", "formatK002-" + good.split(u'-')[1], key},
        {"tag only", QStringLiteral("formatK002"), key},
        {"nonce not base64", withField(good, 1, "%%%%"), key},
        {"nonce 23 bytes", withField(good, 1, toB64(QByteArray(23, 'n'))), key},
        {"box 10 bytes", withField(good, 2, toB64(QByteArray(10, 'b'))), key},
        {"box not base64", withField(good, 2, good.split(u'-')[2].chopped(1)), key},
        {"key 31 bytes", good, QByteArray(31, '\x42')},
        {"key 33 bytes", good, QByteArray(33, '\x42')},
        {"clear bytes not UTF-8", rawK002(QByteArray("\xc3\x28"), key), key},
    };
    for (const Case& c : cases) {
        EXPECT_THROW((void)Crypto::decryptWithSecretKey(c.text, c.key), CryptoInputError) << c.name;
    }
    // The writer checks the key length as well, so no text can be written under a key that the
    // reader would refuse.
    EXPECT_THROW((void)Crypto::encryptWithSecretKey(QStringLiteral("x"), QByteArray(16, 'k')), CryptoInputError);
    // The tag is compared with its case, so FormatK002 is an unknown format, and so is an empty
    // text. The bare tag formatK002 in the cases above is recognised and fails for its absent
    // fields instead.
    for (const char* text : {"formatP003-argon2id13-2-67108864-a---b-c", "FormatK002-a-b", ""}) {
        EXPECT_THROW((void)Crypto::decryptWithSecretKey(QString::fromLatin1(text), key), BadCryptoFormatException)
            << text;
    }
}

TEST_F(SecretKeyCryptography, RandomKeysAndBytes) {
    const QString k1 = Crypto::generateRandomSecretKey();
    const QString k2 = Crypto::generateRandomSecretKey();
    // 32 bytes are ten groups of three and two bytes over, which gives eleven groups of four
    // characters, 44 in all.
    EXPECT_EQ(k1.size(), 44);
    EXPECT_NE(k1, k2);
    // The decoded key is used for a round trip below, so the printed form must be exactly what the
    // encryption accepts once decoded.
    const QByteArray raw = fromB64(k1);
    ASSERT_EQ(raw.size(), 32);
    EXPECT_EQ(Crypto::decryptWithSecretKey(Crypto::encryptWithSecretKey(QStringLiteral("x"), raw), raw),
              DecryptionResult::success(QStringLiteral("x")));

    const SecretBuffer secret = Crypto::generateSecretKeyForEncryption();
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_FALSE(secret.constantTimeEquals(QByteArray(32, '\0')));
    // Zero is a valid count and gives an empty array; only a negative count is refused, and with
    // std::invalid_argument instead of a crypto error.
    EXPECT_EQ(Crypto::generateSecureRandomBytes(0).size(), 0);
    EXPECT_EQ(Crypto::generateSecureRandomBytes(37).size(), 37);
    EXPECT_THROW((void)Crypto::generateSecureRandomBytes(-1), std::invalid_argument);
}

TEST_F(SecretKeyCryptography, KeyPairsHaveLibsodiumSizesAndLayout) {
    const Base64KeyPair signing = Crypto::generateSigningKeyPair();
    EXPECT_EQ(signing.publicKey.size(), 44);
    // The signing private key is 64 bytes, hence 88 characters, because it carries the public key
    // along; the encryption private key below is a plain 32 bytes, hence 44.
    EXPECT_EQ(signing.privateKey.size(), 88);
    EXPECT_EQ(fromB64(signing.privateKey).right(32), fromB64(signing.publicKey));  // seed, then public key

    const Base64KeyPair encryption = Crypto::generateEncryptionKeyPair();
    EXPECT_EQ(encryption.publicKey.size(), 44);
    EXPECT_EQ(encryption.privateKey.size(), 44);
    QByteArray derivedPublic(32, '\0');
    // Multiplying the curve's base point by the private key gives the public key, so this shows
    // that the two halves belong together and are not swapped.
    crypto_scalarmult_base(reinterpret_cast<unsigned char*>(derivedPublic.data()), u(fromB64(encryption.privateKey)));
    EXPECT_EQ(derivedPublic, fromB64(encryption.publicKey));
    EXPECT_NE(Crypto::generateEncryptionKeyPair(), encryption);
}

TEST_F(SecretKeyCryptography, SealedBoxesOpenOnlyWithTheirPair) {
    const Base64KeyPair pair = Crypto::generateEncryptionKeyPair();
    const Base64KeyPair other = Crypto::generateEncryptionKeyPair();
    for (const QString& clear : {QString(), QStringLiteral("shared vault key \u00e9 \U0001F511")}) {
        const QString sealed = Crypto::encryptWithPublicKey(clear, pair.publicKey);
        // A sealed box adds 48 bytes: the 32-byte public key of a one-time pair and a 16-byte tag.
        // An empty text therefore gives exactly 48 bytes, the shortest input that can be opened.
        EXPECT_EQ(fromB64(sealed).size(), clear.toUtf8().size() + 48);
        EXPECT_EQ(Crypto::decryptWithPrivateKey(sealed, pair), clear);
    }
    const QString sealed = Crypto::encryptWithPublicKey(QStringLiteral("k"), pair.publicKey);
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(sealed, other), CryptoLibraryError);
    // The right private key is not enough. The recipient's public key goes into the nonce of a
    // sealed box, so a pair with a foreign public key fails to open it.
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(sealed, {other.publicKey, pair.privateKey}), CryptoLibraryError);

    // Malformed input never reaches libsodium.
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(toB64(QByteArray(47, 's')), pair), CryptoInputError);
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(QStringLiteral("**"), pair), CryptoInputError);
    // Each half of the pair is checked for 32 bytes: here the private key is one short, and in the
    // next check the public key is one too long.
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(sealed, {pair.publicKey, toB64(QByteArray(31, 'p'))}),
                 CryptoInputError);
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(sealed, {toB64(QByteArray(33, 'p')), pair.privateKey}),
                 CryptoInputError);
    EXPECT_THROW((void)Crypto::encryptWithPublicKey(QStringLiteral("x"), toB64(QByteArray(16, 'p'))),
                 CryptoInputError);
    EXPECT_THROW((void)Crypto::encryptWithPublicKey(QStringLiteral("x"), QStringLiteral("not base64")),
                 CryptoInputError);

    // Clear bytes that are not UTF-8 are refused.
    QByteArray rawSealed(1 + crypto_box_SEALBYTES, '\0');
    // The byte 0xff never occurs in valid UTF-8. The box opens correctly, so the error comes from
    // reading the clear bytes as text and is an input error, not a library error.
    crypto_box_seal(reinterpret_cast<unsigned char*>(rawSealed.data()), reinterpret_cast<const unsigned char*>("\xff"),
                    1, u(fromB64(pair.publicKey)));
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(toB64(rawSealed), pair), CryptoInputError);
}

TEST_F(SecretKeyCryptography, SignaturesMatchRfc8032AndBothForms) {
    // RFC 8032 section 7.1, test 1: empty message.
    const QByteArray seed =
        QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray publicKey =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
        "24655141438e7a100b");
    // The 64-byte form that libsodium signs with is the 32-byte seed followed by the public key.
    const QString privateKey = toB64(seed + publicKey);
    // The two forms agree only because the message is empty: one returns the signature alone, the
    // other the signature followed by the message, which adds nothing here.
    EXPECT_EQ(Crypto::signStringWithPrivateKey(QString(), privateKey), toB64(signature));
    EXPECT_EQ(Crypto::signWithPrivateKey(QString(), privateKey), toB64(signature));

    const Base64KeyPair pair = Crypto::generateSigningKeyPair();
    const QByteArray three("\x01\x02\x03", 3);
    // This form takes the message as base64, signs the decoded bytes and returns signature and
    // message together, so three bytes give 64 + 3 = 67.
    const QByteArray combined = fromB64(Crypto::signWithPrivateKey(toB64(three), pair.privateKey));
    ASSERT_EQ(combined.size(), 67);
    EXPECT_EQ(combined.right(3), three);
    // Sized for the message that remains once the 64 signature bytes are taken off: 67 - 64 = 3.
    QByteArray opened(3, '\0');
    unsigned long long openedLength = 0;
    EXPECT_EQ(crypto_sign_open(reinterpret_cast<unsigned char*>(opened.data()), &openedLength, u(combined),
                               combined.size(), u(fromB64(pair.publicKey))),
              0);

    const QString text = QStringLiteral("{\"shamirConfig\":1,\"approve\":true,\"\u00e9\":\"\u00e9\"}");
    // Here the text is signed as its UTF-8 bytes, not decoded from base64, and only the 64-byte
    // signature comes back, as 88 characters. Confusing the two forms would sign different bytes.
    const QString detached = Crypto::signStringWithPrivateKey(text, pair.privateKey);
    EXPECT_EQ(detached.size(), 88);
    const QByteArray message = text.toUtf8();
    EXPECT_EQ(crypto_sign_verify_detached(u(fromB64(detached)), u(message), message.size(), u(fromB64(pair.publicKey))),
              0);

    // A key one byte short, one as long as a bare 32-byte seed, and one that is not base64;
    // neither form may complete a seed by itself.
    for (const QString& badKey : {toB64(QByteArray(63, 'k')), toB64(QByteArray(32, 'k')), QStringLiteral("?")}) {
        EXPECT_THROW((void)Crypto::signWithPrivateKey(toB64(three), badKey), CryptoInputError);
        EXPECT_THROW((void)Crypto::signStringWithPrivateKey(text, badKey), CryptoInputError);
    }
    // AQID alone decodes to the bytes 1, 2 and 3, so the stray character must be refused and not
    // skipped, as Qt's default decoding would do.
    EXPECT_THROW((void)Crypto::signWithPrivateKey(QStringLiteral("AQID!"), pair.privateKey), CryptoInputError);
}

TEST_F(SecretKeyCryptography, VerifyStringSignatureChecksDetachedSignatures) {
    const Base64KeyPair pair = Crypto::generateSigningKeyPair();
    const Base64KeyPair other = Crypto::generateSigningKeyPair();
    const QString text = QStringLiteral("{\"approved\":true,\"\u00e9\":1}");
    const QByteArray message = text.toUtf8();
    QByteArray signature(crypto_sign_BYTES, '\0');
    const QByteArray secret = fromB64(pair.privateKey);
    // Signed with libsodium directly, so the verification is tested without relying on the class's
    // own signing.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, u(message), message.size(),
                         u(secret));
    EXPECT_TRUE(Crypto::verifyStringSignature(text, toB64(signature), pair.publicKey));
    // A single added space changes the signed bytes, so the text must be kept exactly as it was
    // signed, without reformatting.
    EXPECT_FALSE(Crypto::verifyStringSignature(text + QLatin1Char(' '), toB64(signature), pair.publicKey));
    EXPECT_FALSE(Crypto::verifyStringSignature(text, toB64(signature), other.publicKey));
    // Malformed signatures and keys do not verify, and raise nothing.
    for (const QString& bad : {QString(), QStringLiteral("?"), toB64(signature.left(63)), toB64(signature + 'x')}) {
        // The lengths 63 and 65 lie either side of the required 64, so a signature with surplus
        // bytes is refused and not cut to size.
        EXPECT_FALSE(Crypto::verifyStringSignature(text, bad, pair.publicKey));
    }
    // The private key is valid base64 but 64 bytes long, so passing it in place of the public key
    // gives false.
    for (const QString& bad : {QString(), QStringLiteral("?"), toB64(QByteArray(31, 'k')), pair.privateKey}) {
        EXPECT_FALSE(Crypto::verifyStringSignature(text, toB64(signature), bad));
    }
}

TEST_F(SecretKeyCryptography, VerifyPrivateKeyTellsMatchingPairs) {
    const Base64KeyPair a = Crypto::generateEncryptionKeyPair();
    const Base64KeyPair b = Crypto::generateEncryptionKeyPair();
    EXPECT_TRUE(Crypto::verifyPrivateKey(a.privateKey, a.publicKey));
    EXPECT_TRUE(Crypto::verifyPrivateKey(b.privateKey, b.publicKey));
    // Both keys are valid and merely come from different pairs, which is an ordinary false.
    EXPECT_FALSE(Crypto::verifyPrivateKey(b.privateKey, a.publicKey));
    EXPECT_FALSE(Crypto::verifyPrivateKey(a.privateKey, b.publicKey));
    // Unlike verifyStringSignature, this function throws on malformed keys, so callers must expect
    // an exception besides the two answers. The checks cover text that is not base64, a private
    // key of 64 bytes and a public key of 31.
    EXPECT_THROW((void)Crypto::verifyPrivateKey(QStringLiteral("nope"), a.publicKey), CryptoInputError);
    EXPECT_THROW((void)Crypto::verifyPrivateKey(toB64(QByteArray(64, 'k')), a.publicKey), CryptoInputError);
    EXPECT_THROW((void)Crypto::verifyPrivateKey(a.privateKey, toB64(QByteArray(31, 'k'))), CryptoInputError);
}

TEST(Base64KeyPairTest, JsonFormAndLogForm) {
    const Base64KeyPair pair{QStringLiteral("PUB+/="), QStringLiteral("PRIV+/=")};
    // Compares the exact text, which fixes the member names and puts public before private; the
    // base64 characters +, / and = appear without escapes.
    EXPECT_EQ(pair.toJson().dump(), R"({"public":"PUB+/=","private":"PRIV+/="})");
    EXPECT_EQ(Base64KeyPair::fromJson(pair.toJson()), pair);
    // Reading goes by name, so the order of the members does not matter and an unknown one is
    // ignored.
    EXPECT_EQ(Base64KeyPair::fromJson(Json::parse(R"({"private":"b","public":"a","extra":1})")),
              (Base64KeyPair{QStringLiteral("a"), QStringLiteral("b")}));
    // Absent members, a null, a number and a document that is an array all give the same error
    // type, so nothing is replaced by an empty key.
    for (const char* text : {R"({"public":"a"})", R"({"private":"b"})", R"({"public":"a","private":null})",
                             R"({"public":1,"private":"b"})", R"([])"}) {
        EXPECT_THROW((void)Base64KeyPair::fromJson(Json::parse(text)), JsonTypeError) << text;
    }
    // The log form must not show the private key, while the public one stays visible to identify
    // the pair.
    EXPECT_FALSE(pair.toString().contains("PRIV"));
    EXPECT_TRUE(pair.toString().contains("PUB"));
}

}  // namespace
