/*
 * Checks the static facade over the platform in three situations: with the Linux implementation in
 * place, with a data directory that cannot be created, and with no implementation at all.
 * Asynchronous calls go through runTask, which yields their result or lets their exception out to
 * the test. The encryption test crosses the facade with the cryptography class in both directions,
 * so that a difference in format between the two would show. A last test, without the fixture,
 * pins the text forms of two result types.
 */
#include "tessaryn_core/TessarynPlatform.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "tessaryn_core_linux/LinuxPlatformTestDirectory.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using testsupport::runTask;

namespace {

class TessarynPlatformTest : public linuxplatformtest::LinuxPlatformTestDirectory {
protected:
    // The generator returns base64 text, while the encryption calls take the raw bytes, hence the
    // decoding. The key is random on each call, so a test that encrypts and decrypts must keep one
    // in a variable.
    static QByteArray platformTestKey() {
        return QByteArray::fromBase64(SafariCompatibleCryptography::generateRandomDoubleSecretKey().toLatin1());
    }
};

}  // namespace

TEST_F(TessarynPlatformTest, OnLinuxEveryRowAnswersAsADesktopWithoutKeychainOrBiometry) {
    EXPECT_EQ(TessarynPlatform::getFilesDir(), std::optional<QString>(TessarynFiles::applicationDirectory()));
    EXPECT_EQ(TessarynPlatform::getSystemProxyConfig(), std::nullopt);
    // The extra parentheses around the expected value keep the macro from splitting its braces at
    // the comma. Deleting an item that this test never stored still counts as a success, with no
    // error text.
    EXPECT_EQ(runTask(TessarynPlatform::deleteKeychainItem(QStringLiteral("vault1.PASSWORD"))),
              (KeychainDeleteResult{true, std::nullopt}));
    EXPECT_FALSE(runTask(TessarynPlatform::hasBiometricSecureItem(QStringLiteral("vault1.PASSWORD"))));
    // Asking whether an item exists answers false, but reading or writing one throws: code that
    // runs on Linux has to ask first.
    EXPECT_THROW(runTask(TessarynPlatform::getBiometricSecureItem(QStringLiteral("vault1.PASSWORD"))),
                 NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::upsertBiometricSecureItem(QStringLiteral("vault1.PASSWORD"),
                                                                     QStringLiteral("pw"))),
                 NotImplementedError);
    EXPECT_EQ(runTask(TessarynPlatform::getBiometryAvailability()), BiometryAvailabilityStatus::notAvailable);
    EXPECT_FALSE(TessarynPlatform::isIOS16OrLess());
    EXPECT_TRUE(TessarynPlatform::isStoreApp());
}

TEST_F(TessarynPlatformTest, WhenTheSystemGivesNoDirectoryGetFilesDirAnswersNone) {
    // The kernel's /proc does not let a process create directories, so this path fails for any
    // user, root included, without depending on file permissions.
    qputenv("XDG_DATA_HOME", "/proc/no-such-directory-here");
    // The directory found earlier is remembered; without this call the new variable would have no
    // effect and the old path would come back.
    TessarynFiles::forgetApplicationDirectory();
    EXPECT_EQ(TessarynPlatform::getFilesDir(), std::nullopt);
    // Puts the fixture's directory back and forgets the failed lookup. The check above is an
    // EXPECT, which lets the test go on after a failure, so this is reached even then.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    TessarynFiles::forgetApplicationDirectory();
}

TEST_F(TessarynPlatformTest, FormatK001ThroughTheFacadeAndTheCompatibilityForwards) {
    const QByteArray key = platformTestKey();
    // Encrypted by the facade and decrypted by the class, then the reverse below: a round trip
    // through one side alone would not reveal that the two disagree.
    const QString text = runTask(TessarynPlatform::encryptToStringWithKey(QStringLiteral("from the facade"), key));
    EXPECT_EQ(runTask(SafariCompatibleCryptography::decryptWithKey(text, key)),
              DecryptionResult::success(QStringLiteral("from the facade")));
    const QString other = runTask(SafariCompatibleCryptography::encryptWithKey(QStringLiteral("forwarded"), key));
    EXPECT_EQ(runTask(TessarynPlatform::decryptStringWithKey(other, key)),
              DecryptionResult::success(QStringLiteral("forwarded")));

    // The exceptions reach the caller through the task.
    EXPECT_THROW(runTask(TessarynPlatform::encryptToStringWithKey(QString(), key)), CryptoInputError);
    // The text is the valid one from above, so the shortened key is the only thing wrong. It is
    // reported as an exception, not as a failed DecryptionResult.
    EXPECT_THROW(runTask(TessarynPlatform::decryptStringWithKey(text, key.left(32))), CryptoInputError);

    // The compatibility operations stay unavailable on this platform.
    EXPECT_THROW(runTask(SafariCompatibleCryptography::encryptWithPublicKey("t", "pk")), NotImplementedError);
    EXPECT_THROW(runTask(SafariCompatibleCryptography::encryptWithPassword("t", "pw")), NotImplementedError);
    EXPECT_THROW(runTask(SafariCompatibleCryptography::verifyPrivateKey("sk", "pk")), NotImplementedError);
}

TEST_F(TessarynPlatformTest, WithoutAPlatformEveryForwardedRowFailsAsNotImplemented) {
    // Takes away the implementation that the facade forwards to; everything below runs without
    // one.
    TessarynCorePlatform::setInstance(nullptr);
    // Made after the removal, which also shows that generating a key needs no platform.
    const QByteArray key = platformTestKey();
    EXPECT_THROW(TessarynPlatform::getFilesDir(), NotImplementedError);
    EXPECT_THROW(TessarynPlatform::getSystemProxyConfig(), NotImplementedError);
    // Called directly, with no runTask: like the two checks above, this is a synchronous call and
    // throws on the spot.
    EXPECT_THROW(TessarynPlatform::copySensitiveDataToClipboard(QStringLiteral("pw"), std::chrono::seconds(45)),
                 NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::deleteKeychainItem(QStringLiteral("n"))), NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::hasBiometricSecureItem(QStringLiteral("n"))), NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::getBiometricSecureItem(QStringLiteral("n"))), NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::upsertBiometricSecureItem(QStringLiteral("n"), QStringLiteral("v"))),
                 NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::getBiometryAvailability()), NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::encryptToStringWithKey(QStringLiteral("t"), key)), NotImplementedError);
    EXPECT_THROW(runTask(TessarynPlatform::decryptStringWithKey(QStringLiteral("t"), key)), NotImplementedError);
    // These two don't depend on the installed platform: they give the same answers here as in the
    // Linux test.
    EXPECT_FALSE(TessarynPlatform::isIOS16OrLess());
    EXPECT_TRUE(TessarynPlatform::isStoreApp());
}

TEST(TessarynPlatformTextFormsTest, KeychainResultAndBiometryStatus) {
    // The comparison is exact, down to the space before the closing brace. A missing error is
    // written as null, and a present one appears without quotes.
    EXPECT_EQ((KeychainDeleteResult{true, std::nullopt}).toString(), "{success: true, error: null }");
    EXPECT_EQ((KeychainDeleteResult{false, QStringLiteral("locked")}).toString(), "{success: false, error: locked }");
    EXPECT_EQ(biometryAvailabilityStatusTextForm(BiometryAvailabilityStatus::notAvailable),
              "BiometryAvailabilityStatus.notAvailable");
    EXPECT_EQ(biometryAvailabilityStatusTextForm(BiometryAvailabilityStatus::availableAndEnrolled),
              "BiometryAvailabilityStatus.availableAndEnrolled");
}
