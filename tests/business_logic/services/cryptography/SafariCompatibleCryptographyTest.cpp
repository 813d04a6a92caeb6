/*
 * Checks that SafariCompatibleCryptography makes random 64-byte keys and hands its other
 * operations to whichever TessarynCorePlatform is registered. A recording fake is installed
 * through setInstance, the static functions are run to completion with waitForTask, and the
 * recorded calls and returned values are compared with what went in. The registered platform is
 * state shared between tests, so the fixture clears it after each one. With no platform
 * registered, the same five operations must fail with NotImplementedError.
 */
#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "support/WaitForTask.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include <gtest/gtest.h>

using testsupport::waitForTask;

namespace {

// Records what it is asked; the compatibility operations fail as on Linux.
class FakePlatform : public TessarynCorePlatform {
public:
    QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key) override {
        // The entry holds the key's length and not its bytes, so the text hello with a 64-byte key
        // is recorded as encrypt:hello:64.
        calls << "encrypt:" + text + ":" + QString::number(key.size());
        lastKey = key;
        co_return QStringLiteral("formatK001-fake");
    }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) override {
        calls << "decrypt:" + text + ":" + QString::number(key.size());
        // The compatibility reader may give a text with a false flag.
        co_return DecryptionResult{false, QStringLiteral("partial")};
    }
    QCoro::Task<QString> encryptWithPublicKey(QString, QString) override {
        throw NotImplementedError("encryptWithPublicKey");
        // Never reached, but its presence makes the body a coroutine, so the exception is held in
        // the task and comes out when the task is awaited, not at the call.
        co_return QString();
    }
    QCoro::Task<QString> encryptWithPassword(QString, QString) override {
        throw NotImplementedError("encryptWithPassword");
        co_return QString();
    }
    QCoro::Task<bool> verifyPrivateKey(QString, QString) override {
        throw NotImplementedError("verifyPrivateKey");
        co_return false;
    }
    QStringList calls;
    QByteArray lastKey;
};

class SafariCompatibleCryptographyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }
    // Without this the fake would stay registered, and the test that needs no platform would
    // depend on the order of the tests.
    void TearDown() override { TessarynCorePlatform::setInstance(nullptr); }
};

TEST_F(SafariCompatibleCryptographyTest, DoubleKeysAre64RandomBytes) {
    const QString a = SafariCompatibleCryptography::generateRandomDoubleSecretKey();
    const QString b = SafariCompatibleCryptography::generateRandomDoubleSecretKey();
    // 64 bytes are 21 groups of three and one byte over, so base64 writes 22 groups of four
    // characters, 88 with the padding.
    EXPECT_EQ(a.size(), 88);
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1()).size(), 64);
    EXPECT_NE(a, b);
}

TEST_F(SafariCompatibleCryptographyTest, ForwardsToTheRegisteredPlatform) {
    auto platform = std::make_shared<FakePlatform>();
    TessarynCorePlatform::setInstance(platform);
    const QByteArray key = QByteArray::fromBase64(SafariCompatibleCryptography::generateRandomDoubleSecretKey().toLatin1());

    EXPECT_EQ(waitForTask(SafariCompatibleCryptography::encryptWithKey(QStringLiteral("hello"), key)),
              "formatK001-fake");
    // The recorded call shows only the key's length, so the bytes themselves are compared here.
    EXPECT_EQ(platform->lastKey, key);
    // Both the false flag and the text beside it must come back unchanged; a forward that dropped
    // the text on failure would break this.
    EXPECT_EQ(waitForTask(SafariCompatibleCryptography::decryptWithKey(QStringLiteral("formatK001-x"), key)),
              (DecryptionResult{false, QStringLiteral("partial")}));
    EXPECT_EQ(platform->calls, (QStringList{"encrypt:hello:64", "decrypt:formatK001-x:64"}));

    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::encryptWithPublicKey("t", "pk")), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::encryptWithPassword("t", "pw")), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::verifyPrivateKey("sk", "pk")), NotImplementedError);
}

TEST_F(SafariCompatibleCryptographyTest, WithoutAPlatformEveryForwardFailsAsNotImplemented) {
    const QByteArray key(64, 'k');
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::encryptWithKey("t", key)), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::decryptWithKey("t", key)), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::encryptWithPublicKey("t", "pk")), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::encryptWithPassword("t", "pw")), NotImplementedError);
    EXPECT_THROW(waitForTask(SafariCompatibleCryptography::verifyPrivateKey("sk", "pk")), NotImplementedError);
}

}  // namespace
