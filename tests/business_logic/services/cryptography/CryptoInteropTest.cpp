// Interoperability with an independent writer and reader: the texts below are
// made and opened with libsodium calls written here, not through the class.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <optional>

using testsupport::waitForTask;

namespace {

using Crypto = TessarynCryptographyV2;

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QByteArray unb64(const QString& text) { return QByteArray::fromBase64(text.toLatin1()); }
const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }
QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    randombytes_buf(b.data(), n);
    return b;
}

QByteArray rawDerive(const QString& password, const QByteArray& salt, unsigned long long ops, size_t mem, int alg) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(64, '\0');
    EXPECT_EQ(crypto_pwhash(u(out), 64, pw.constData(), pw.size(), u(salt), ops, mem, alg), 0);
    return out;
}

struct RawPasswordText {
    QString text;
    QByteArray key;  // the 64 derived bytes
};

// A password-encrypted text written field by field; challenge and response are
// left as given (P002 readers ignore them).
RawPasswordText rawWrite(const char* tag, const char* algorithmName, int alg, unsigned long long ops, size_t mem,
                         const QByteArray& clear, const QString& password, bool withChallenge) {
    const QByteArray salt = randomBytes(16);
    const QByteArray key = rawDerive(password, salt, ops, mem, alg);
    const QByteArray nonce = randomBytes(24);
    QByteArray box(clear.size() + 16, '\0');
    crypto_secretbox_easy(u(box), u(clear), clear.size(), u(nonce), u(key));
    QString challenge, response;
    if (withChallenge) {
        const QByteArray c = randomBytes(16);
        QByteArray r(32, '\0');
        crypto_auth(u(r), u(c), 16, u(key) + 32);
        challenge = b64(c);
        response = b64(r);
    }
    const QString text = QStringList{QString::fromLatin1(tag), QString::fromLatin1(algorithmName),
                                     QString::number(ops), QString::number(mem), b64(salt), challenge, response,
                                     b64(nonce), b64(box)}
                             .join(u'-');
    return {text, key};
}

// Opens a formatP003 text; checks its challenge response when it has one.
std::optional<QByteArray> rawOpenP003(const QString& text, const QString& password) {
    const QStringList f = text.split(u'-');
    if (f.size() != 9 || f[0] != "formatP003" || f[1] != "argon2id13") return std::nullopt;
    const QByteArray key =
        rawDerive(password, unb64(f[4]), f[2].toULongLong(), f[3].toULongLong(), crypto_pwhash_ALG_ARGON2ID13);
    if (!f[5].isEmpty()) {
        const QByteArray challenge = unb64(f[5]), response = unb64(f[6]);
        if (response.size() != 32 || crypto_auth_verify(u(response), u(challenge), challenge.size(), u(key) + 32) != 0)
            return std::nullopt;
    }
    const QByteArray box = unb64(f[8]);
    QByteArray clear(box.size() - 16, '\0');
    if (crypto_secretbox_open_easy(u(clear), u(box), box.size(), u(unb64(f[7])), u(key)) != 0) return std::nullopt;
    return clear;
}

class CryptoInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Crypto::initSync(); }
    ScopedRecordingReporter reporter;
};

TEST_F(CryptoInterop, ClassReadsPasswordTextsWrittenIndependently) {
    const QString password = QStringLiteral("Mot-de-passe \u00e9t\u00e9 \U0001F512");
    const QByteArray clear = QStringLiteral("{\"vault\":\"caf\u00e9\"}").toUtf8();
    struct Case {
        const char* name;
        const char* tag;
        const char* algorithmName;
        int alg;
        unsigned long long ops;
        size_t mem;
    };
    const Case cases[] = {
        {"P003 Argon2id interactive", "formatP003", "argon2id13", crypto_pwhash_ALG_ARGON2ID13, 2, 67108864},
        {"P003, empty algorithm means Argon2id", "formatP003", "", crypto_pwhash_ALG_ARGON2ID13, 2, 67108864},
        {"P002 Argon2i interactive", "formatP002", "argon2i13", crypto_pwhash_ALG_ARGON2I13, 4, 33554432},
        {"P002 Argon2id", "formatP002", "argon2id13", crypto_pwhash_ALG_ARGON2ID13, 2, 67108864},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawPasswordText raw = rawWrite(c.tag, c.algorithmName, c.alg, c.ops, c.mem, clear, password, true);
        QStringList fields = raw.text.split(u'-');
        if (fields[0] == "formatP002") {
            fields[5] = fields[6] = QStringLiteral("not read!");  // P002 readers ignore both
        } else {
            fields << QStringLiteral("extra");  // fields after the box are not read
        }
        EXPECT_EQ(waitForTask(Crypto::decryptWithPassword(fields.join(u'-'), password)),
                  DecryptionResult::success(QString::fromUtf8(clear)));
    }

    // The challenge response of an independently written P003 text.
    const RawPasswordText p003 = rawWrite("formatP003", "argon2id13", crypto_pwhash_ALG_ARGON2ID13, 2, 67108864,
                                          clear, password, true);
    const QStringList f = p003.text.split(u'-');
    EXPECT_EQ(waitForTask(Crypto::computePasswordChallengeResponse(2, PasswordEncryptedDataFormat::p003, f[1],
                                                                   67108864, f[5], f[4], password)),
              f[6]);

    // A legacy server's challenge: keyed with the first 32 derived bytes, Argon2i.
    const QByteArray salt = randomBytes(16), challenge = randomBytes(16);
    const QByteArray key = rawDerive(password, salt, 4, 33554432, crypto_pwhash_ALG_ARGON2I13);
    QByteArray expected(32, '\0');
    crypto_auth(u(expected), u(challenge), 16, u(key));
    EXPECT_EQ(waitForTask(Crypto::computePasswordChallengeResponse(4, PasswordEncryptedDataFormat::deprecatedP002,
                                                                   QStringLiteral("argon2i13"), 33554432,
                                                                   b64(challenge), b64(salt), password)),
              b64(expected));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(CryptoInterop, IndependentReaderOpensTextsWrittenByTheClass) {
    const QString password = QStringLiteral("p\u00e2ss");
    const QString message = QStringLiteral("clear \u00e9 \U0001F510");
    const QString withChallenge = waitForTask(Crypto::encryptWithPassword(message, password, true));
    EXPECT_EQ(rawOpenP003(withChallenge, password), message.toUtf8());
    EXPECT_EQ(rawOpenP003(withChallenge, password + "!"), std::nullopt);

    const QString weak = waitForTask(Crypto::encryptWithPassword(
        QString::fromLatin1(message.toUtf8().toBase64()), QStringLiteral("123456"), false,
        {.useWeakPasswordSettings = true, .usesBase64Message = true}));
    EXPECT_EQ(rawOpenP003(weak, QStringLiteral("123456")), message.toUtf8());
}

TEST_F(CryptoInterop, SecretKeyTextsAndSealedBoxesBothWays) {
    const QByteArray key = randomBytes(32);
    const QString message = QStringLiteral("event \u00e9 \U0001F4E6");

    // Independent writer, class reader.
    const QByteArray clear = message.toUtf8();
    const QByteArray nonce = randomBytes(24);
    QByteArray box(clear.size() + 16, '\0');
    crypto_secretbox_easy(u(box), u(clear), clear.size(), u(nonce), u(key));
    EXPECT_EQ(Crypto::decryptWithSecretKey("formatK002-" + b64(nonce) + "-" + b64(box), key),
              DecryptionResult::success(message));

    // Class writer, independent reader.
    const QStringList f = Crypto::encryptWithSecretKey(message, key).split(u'-');
    ASSERT_EQ(f.size(), 3);
    const QByteArray classBox = unb64(f[2]);
    QByteArray opened(classBox.size() - 16, '\0');
    ASSERT_EQ(crypto_secretbox_open_easy(u(opened), u(classBox), classBox.size(), u(unb64(f[1])), u(key)), 0);
    EXPECT_EQ(opened, clear);

    // Sealed boxes: independent key pair and sealing, class opening; and back.
    QByteArray pk(32, '\0'), sk(32, '\0');
    crypto_box_keypair(u(pk), u(sk));
    QByteArray sealed(clear.size() + 48, '\0');
    crypto_box_seal(u(sealed), u(clear), clear.size(), u(pk));
    EXPECT_EQ(Crypto::decryptWithPrivateKey(b64(sealed), {b64(pk), b64(sk)}), message);
    EXPECT_TRUE(Crypto::verifyPrivateKey(b64(sk), b64(pk)));

    const QByteArray classSealed = unb64(Crypto::encryptWithPublicKey(message, b64(pk)));
    QByteArray unsealed(classSealed.size() - 48, '\0');
    ASSERT_EQ(crypto_box_seal_open(u(unsealed), u(classSealed), classSealed.size(), u(pk), u(sk)), 0);
    EXPECT_EQ(unsealed, clear);
}

}  // namespace
