// The vault file's first line is plain formatP003: a program using libsodium's
// own calls (below, written independently of the project's cryptography)
// opens what the orchestrator writes with a reused key, and the project opens
// what that program writes.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include <QByteArray>

#include <sodium.h>

using namespace enginetest;
using testsupport::waitForTask;

namespace {

class PersoVaultFileInteropTest : public EngineTest {};

QByteArray rawBase64Decode(const QByteArray& text) {
    QByteArray out(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                          text.constData(), static_cast<size_t>(text.size()), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("not base64");
    }
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

QByteArray rawBase64Encode(const QByteArray& bytes) {
    QByteArray out(static_cast<qsizetype>(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL)),
                   '\0');
    sodium_bin2base64(out.data(), static_cast<size_t>(out.size()),
                      reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                      sodium_base64_VARIANT_ORIGINAL);
    out.chop(1);  // the final NUL
    return out;
}

// formatP003-argon2id13-<ops>-<mem>-<salt>-<challenge>-<response>-<nonce>-<box>
std::optional<QByteArray> rawOpen(const QByteArray& line, const QByteArray& password) {
    const QList<QByteArray> f = line.split('-');
    if (f.size() != 9 || f[0] != "formatP003" || f[1] != "argon2id13") return std::nullopt;
    const QByteArray salt = rawBase64Decode(f[4]);
    const QByteArray nonce = rawBase64Decode(f[7]);
    const QByteArray box = rawBase64Decode(f[8]);
    unsigned char derived[64];
    if (crypto_pwhash(derived, sizeof derived, password.constData(), static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), f[2].toULongLong(),
                      static_cast<size_t>(f[3].toULongLong()), crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    QByteArray clear(box.size() - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                  reinterpret_cast<const unsigned char*>(box.constData()),
                                                  static_cast<unsigned long long>(box.size()),
                                                  reinterpret_cast<const unsigned char*>(nonce.constData()), derived);
    sodium_memzero(derived, sizeof derived);
    if (opened != 0) return std::nullopt;
    return clear;
}

QByteArray rawSeal(const QByteArray& message, const QByteArray& password) {
    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    unsigned char derived[64];
    if (crypto_pwhash(derived, sizeof derived, password.constData(), static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), 2, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("derivation failed");
    }
    QByteArray box(message.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()), derived);
    sodium_memzero(derived, sizeof derived);
    return "formatP003-argon2id13-2-67108864-" + rawBase64Encode(salt) + "---" + rawBase64Encode(nonce) + "-" +
           rawBase64Encode(box);
}

}  // namespace

TEST_F(PersoVaultFileInteropTest, FilesWrittenWithAReusedKeyOpenWithLibsodiumsOwnCalls) {
    auto engine = unlocked(contentOf({account("3_1", "pw é")}, {account("3_2", "queued")}),
                           QStringLiteral("mot de passe ✓"));
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("formatK002-x"));
    waitForTask(engine->_persist());
    engine->addEvent(account("3_3", "later"));
    waitForTask(engine->_persist());  // the same derived key, a new nonce
    ASSERT_EQ(engine->fileWriter()->derivationCount(), 1u);

    const QList<QByteArray> lines = readBytes(QStringLiteral("vault1.DATA.txt")).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QByteArray("formatK002-x"));
    const std::optional<QByteArray> clear = rawOpen(lines[0], QStringLiteral("mot de passe ✓").toUtf8());
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(*clear, QByteArray::fromStdString(engine->rawContent->toJsonString()));
    EXPECT_FALSE(rawOpen(lines[0], "wrong").has_value());
}

TEST_F(PersoVaultFileInteropTest, AFileWrittenWithLibsodiumsOwnCallsOpensInTheProject) {
    const RawPersoVaultContent content = contentOf({account("3_1", "pw")}, {account("3_2", "q")});
    const QByteArray file = rawSeal(QByteArray::fromStdString(content.toJsonString()), "secret ✓") + "\nbackup";
    std::exception_ptr toReport;
    const PersoVaultFileUnlockResult result =
        PersoVaultFileUnlock::decryptAndRead(file, QStringLiteral("secret ✓"), toReport);
    ASSERT_TRUE(result.isSuccess);
    EXPECT_EQ(*result.content, content);
    EXPECT_EQ(result.encryptedMasterPasswordBackup, QStringLiteral("backup"));
}
