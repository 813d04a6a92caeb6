// The key of a Pro vault's data text kept while the vault is unlocked: one
// derivation per password and salt, texts that the server can still check
// (fresh challenge and nonce each time), never used for another password.

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/pro_vault/ProVaultDataKey.h"

#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"
#include "support/TestArgon2Costs.h"

#include <gtest/gtest.h>

using testsupport::runTask;

namespace {

const QString kDataKeyPassword = QStringLiteral("master p\u00e2ssword");

class ProVaultDataKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    static RawProVaultContent sample() {
        RawProVaultContent content = RawProVaultContent::empty(
            QStringLiteral("device-1"), TessarynCryptographyV2::generateEncryptionKeyPair().publicKey,
            TessarynCryptographyV2::generateEncryptionKeyPair(), TessarynCryptographyV2::generateSigningKeyPair());
        InternetAccountDTO account;
        account.id = QStringLiteral("1");
        account.parentID = QStringLiteral("0_0");
        account.name = QStringLiteral("Bank");
        account.password = QStringLiteral("s3cret");
        content.internetAccountList.push_back(account);
        content.lastElementIndex = 1;
        return content;
    }

    QString encrypt(const RawProVaultContent& content, const QString& password = kDataKeyPassword) {
        return runTask(key->encrypt(compactJson(content.toJson()), SecretBuffer::fromUtf8(password)));
    }
    RawProVaultContent open(const QString& text, const QString& password = kDataKeyPassword) {
        return runTask(key->open(text, SecretBuffer::fromUtf8(password)));
    }
    static uint64_t derivations() { return TessarynCryptographyV2::derivationCount(); }

    // The server's check: the answer to the text's own challenge under its salt and limits.
    static bool serverAccepts(const QString& text, const QString& password) {
        const QStringList f = text.split(u'-');
        return runTask(TessarynCryptographyV2::computePasswordChallengeResponse(
                   f[2].toLongLong(), PasswordEncryptedDataFormat::p003, f[1], f[3].toLongLong(), f[5], f[4],
                   password)) == f[6];
    }

    std::shared_ptr<ProVaultDataKey> key = std::make_shared<ProVaultDataKey>();
    ScopedRecordingReporter reporter;
};

TEST_F(ProVaultDataKeyTest, DerivesOncePerPasswordAndOpensItsOwnTextsWithoutDeriving) {
    const testsupport::ProductionArgon2Costs productionCosts;  // the costs the texts carry
    const RawProVaultContent content = sample();
    const uint64_t before = derivations();
    const QString first = encrypt(content);
    const QString second = encrypt(content);
    EXPECT_EQ(derivations(), before + 1);

    const QStringList f1 = first.split(u'-'), f2 = second.split(u'-');
    ASSERT_EQ(f1.size(), 9);
    EXPECT_EQ(f1.mid(0, 4), QStringList({"formatP003", "argon2id13", "2", "67108864"}));
    EXPECT_EQ(f1[4], f2[4]);  // the kept salt
    EXPECT_NE(f1[5], f2[5]);  // fresh challenge
    EXPECT_NE(f1[7], f2[7]);  // fresh nonce
    EXPECT_TRUE(serverAccepts(first, kDataKeyPassword));
    EXPECT_TRUE(serverAccepts(second, kDataKeyPassword));
    // Any reader opens them with the password alone.
    EXPECT_EQ(runTask(TessarynCryptographyV2::decryptWithPassword(second, kDataKeyPassword)),
              DecryptionResult::success(QString::fromStdString(compactJson(content.toJson()))));

    const uint64_t opening = derivations();
    EXPECT_EQ(open(second), content);
    EXPECT_EQ(derivations(), opening);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(ProVaultDataKeyTest, ATextOfAnotherSaltIsDerivedOnceAndItsKeyKept) {
    const RawProVaultContent content = sample();
    const QString elsewhere = runTask(TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(compactJson(content.toJson())), kDataKeyPassword, true));
    encrypt(content);  // a key of its own first

    uint64_t before = derivations();
    EXPECT_EQ(open(elsewhere), content);
    EXPECT_EQ(derivations(), before + 1);
    before = derivations();
    const QString next = encrypt(content);
    EXPECT_EQ(open(next), content);
    EXPECT_EQ(derivations(), before);
    EXPECT_EQ(next.split(u'-')[4], elsewhere.split(u'-')[4]);
    EXPECT_TRUE(serverAccepts(next, kDataKeyPassword));
}

TEST_F(ProVaultDataKeyTest, AnotherPasswordNeverUsesTheKeptKey) {
    const RawProVaultContent content = sample();
    const QString text = encrypt(content);
    const uint64_t before = derivations();
    EXPECT_THROW(open(text, QStringLiteral("wrong")), WrongMasterPasswordException);
    EXPECT_EQ(derivations(), before + 1);

    // A new password (changed) gets a key of its own, and the old one no longer opens.
    const QString changed = encrypt(content, QStringLiteral("new password"));
    EXPECT_EQ(derivations(), before + 2);
    EXPECT_NE(changed.split(u'-')[4], text.split(u'-')[4]);
    EXPECT_TRUE(serverAccepts(changed, QStringLiteral("new password")));
    EXPECT_THROW(open(changed), WrongMasterPasswordException);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(ProVaultDataKeyTest, ForgetDropsTheKeyAndUnreadableTextsAreRefused) {
    const RawProVaultContent content = sample();
    encrypt(content);
    EXPECT_TRUE(key->holdsKey());
    key->forget();
    EXPECT_FALSE(key->holdsKey());
    const uint64_t before = derivations();
    encrypt(content);
    EXPECT_EQ(derivations(), before + 1);

    EXPECT_THROW(open(QStringLiteral("formatK002-AAAA-AAAA")), BadCryptoFormatException);
    // Too few fields: refused before any derivation, reported without the text.
    EXPECT_THROW(open(QStringLiteral("formatP003-argon2id13-2-67108864")), WrongMasterPasswordException);
    EXPECT_EQ(derivations(), before + 1);
    EXPECT_EQ(reporter->reports.size(), 1u);
}

}  // namespace

namespace {

// A lock while the first derivation runs: the text is still made, but the
// key derived for it is not kept past the lock.
TEST_F(ProVaultDataKeyTest, AKeyDerivedWhileTheVaultLocksIsNotKept) {
    QCoro::Task<QString> encrypting =
        key->encrypt(compactJson(sample().toJson()), SecretBuffer::fromUtf8(kDataKeyPassword));
    key->forget();
    const QString text = runTask(std::move(encrypting));
    EXPECT_TRUE(serverAccepts(text, kDataKeyPassword));
    EXPECT_FALSE(key->holdsKey());

    // Once nothing locks meanwhile, the key is kept again.
    encrypt(sample());
    EXPECT_TRUE(key->holdsKey());
}

}  // namespace
