// The worker side of an unlock: from the vault file's bytes and the password
// to the content, with the outcomes and reports of the text decryption.
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/StateError.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::waitForTask;

namespace {

// The text must stay exactly as the writer produces it, since tests compare it with toJsonString()
// character by character. It mixes escaped quotes, an emoji, a fraction and a null to show that
// they survive. The event of type "rotateSomething" is unknown and gets reported on reading, and
// the identifier "1_40" lies beyond the element counter of 8.
const char* kUnlockTestContent =
    R"({"eventList":{"0":{"elId":"1_1","name":"Famille \"é\" 😀","parentID":"0_0","T":"createFolder"},)"
    R"("3":{"elId":"1_40","T":"rotateSomething","value":[1,2.5,null]}},)"
    R"("eventQueue":[{"elId":"1_2","T":"deleteIban"}],)"
    R"("metadata":{"currentDeviceIndex":2,"syncID":"vault-1","syncAuthCode":"c3luYw","syncKey":"a2V5","lastElementIndex":8}})";

class PersoVaultFileUnlockTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the cryptography is initialized before
    // anything is encrypted.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    // The password is fixed to "pw", so tests must unlock with the same one. The call waits for
    // the task and returns the finished text.
    static QString encryptForUnlockTest(const QString& message, PasswordEncryptionOptions options = {}) {
        return waitForTask(TessarynCryptographyV2::encryptWithPassword(message, QStringLiteral("pw"), false, options));
    }

    // GoogleTest builds a new fixture for each test, so reports never carry over from one test to
    // the next. Within a test they add up until cleared.
    ScopedRecordingReporter reporter;
};

}  // namespace

TEST_F(PersoVaultFileUnlockTest, BoxesOfEveryPaddingAreRead) {
    // Clear texts one byte apart: boxes ending with "==", "=" and no padding.
    for (const std::string blanks : {"", " ", "  "}) {
        // Base64 padding depends on the length modulo 3, so three consecutive lengths cover all
        // cases. Blanks after a JSON value are legal, so the content read is the same each time.
        const std::string clear = kUnlockTestContent + blanks;
        const QString encrypted = encryptForUnlockTest(QString::fromStdString(clear));
        std::exception_ptr toReport;
        // This is the synchronous step, called directly. It hands a failure to report back through
        // toReport and leaves the reporting to its caller.
        const PersoVaultFileUnlockResult result = PersoVaultFileUnlock::decryptAndRead(
            (encrypted + QStringLiteral("\nformatK002-backup")).toUtf8(), QStringLiteral("pw"), toReport);
        EXPECT_FALSE(toReport);
        ASSERT_TRUE(result.isSuccess);
        EXPECT_EQ(result.content->toJsonString(), kUnlockTestContent);
    }
}

TEST_F(PersoVaultFileUnlockTest, GivesTheContentAndTheBackupPart) {
    const QString encrypted = encryptForUnlockTest(QString::fromUtf8(kUnlockTestContent));
    const QByteArray file = (encrypted + QStringLiteral("\nformatK002-backup")).toUtf8();

    const PersoVaultFileUnlockResult result = waitForTask(PersoVaultFileUnlock::unlock(file, QStringLiteral("pw")));
    ASSERT_TRUE(result.isSuccess);
    ASSERT_TRUE(result.content.has_value());
    EXPECT_EQ(result.content->toJsonString(), kUnlockTestContent);
    EXPECT_EQ(*result.content, RawPersoVaultContent::fromJsonString(kUnlockTestContent));
    EXPECT_EQ(result.encryptedMasterPasswordBackup, "formatK002-backup");
    // Reading the content reports the unknown event. Those reports are dropped so that the check
    // after the wrong password sees only its own.
    reporter->reports.clear();

    // Asked for (an unlock), the element counter comes raised in the worker to
    // the identifiers already used ("1_40"); by default it stays as written (8).
    const PersoVaultFileUnlockResult raised =
        waitForTask(PersoVaultFileUnlock::unlock(file, QStringLiteral("pw"), PersoVaultContentErrors::Raise,
                                                 PersoVaultElementCounter::RaisedToOwnIdentifiers));
    ASSERT_TRUE(raised.content.has_value());
    EXPECT_EQ(raised.content->metadata.lastElementIndex, 40);
    // The expected value is built by the same raise, from 8 to 40; it returns true because the
    // counter had to change.
    RawPersoVaultContent expected = RawPersoVaultContent::fromJsonString(kUnlockTestContent);
    EXPECT_TRUE(expected.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(*raised.content, expected);
    // The raise touched only the result that asked for it: the first one still holds the counter
    // as written.
    EXPECT_EQ(result.content->metadata.lastElementIndex, 8);
    reporter->reports.clear();  // the unknown event, reported again

    // A wrong password: no content, nothing reported.
    const PersoVaultFileUnlockResult refused = waitForTask(PersoVaultFileUnlock::unlock(file, QStringLiteral("px")));
    // A password that does not fit is a normal outcome, told by isSuccess alone, unlike the
    // malformed texts below, which also produce a report.
    EXPECT_FALSE(refused.isSuccess);
    EXPECT_FALSE(refused.content.has_value());
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PersoVaultFileUnlockTest, MalformedTextsFailAsTheTextDecryptionFails) {
    // The sizes decide how the cuts below act. A salt of 16 bytes gives 24 characters, a nonce of
    // 24 bytes gives 32 without padding, and a box of 40 bytes gives 56 ending in "==".
    const QString salt = QString::fromLatin1(QByteArray(16, 'S').toBase64());
    const QString nonce = QString::fromLatin1(QByteArray(24, 'N').toBase64());
    const QString box = QString::fromLatin1(QByteArray(40, 'B').toBase64());
    // The first rows break the fields, the later ones the base64 of the box. Dropping 1 or 2
    // characters from the box damages its padding; dropping 4 removes the whole last group, so
    // another can be put in its place. "Qh==" has the right length, but "h" is 33, binary 100001,
    // and its four low bits, which padding leaves unused, are not zero. "QkN=" fails likewise on
    // the two low bits of "N", 13.
    const std::vector<QString> texts = {
        "formatP003-argon2id13-2-67108864-" + salt + "--" + nonce + "-" + box,
        QStringLiteral("formatP003"),
        "formatP003-argon2id13-2x-67108864-" + salt + "---" + nonce + "-" + box,
        "formatP003-argon2id13-1-67108864-" + salt + "---" + nonce + "-" + box,
        "formatP003-argon2id13-2-67108864-not*base64---" + nonce + "-" + box,
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce.left(31) + "-" + box,
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + QString::fromLatin1(QByteArray(10, 'B').toBase64()),
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-",
        // Boxes that are not canonical base64.
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(1),
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(2),
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(4) + "Qh==",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(4) + "QkN=",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(4) + "Q===",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(4) + "QkJ*",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.chopped(4) + "Qg=B",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box + "=",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box + "QkJC",
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.left(4) + "=" + box.mid(5),
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box.left(8) + " " + box.mid(9),
        "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-====",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Cleared for each text, so that the single report counted below belongs to this one.
        reporter->reports.clear();
        // The text decryption serves as the reference: it runs first, and the message it reports
        // is what the unlock must produce for the same text. No message is spelled out here, so
        // both may change together but not apart.
        EXPECT_EQ(waitForTask(TessarynCryptographyV2::decryptWithPassword(text, QStringLiteral("pw"))),
                  DecryptionResult::error());
        ASSERT_EQ(reporter->reports.size(), 1u);
        const QString expectedReport = reporter->reports[0].message;

        std::exception_ptr toReport;
        // The added line feed makes the text a well-formed file with an empty backup part. Without
        // it the file shape would be refused first, with an exception.
        const PersoVaultFileUnlockResult result =
            PersoVaultFileUnlock::decryptAndRead((text + QStringLiteral("\n")).toUtf8(), QStringLiteral("pw"), toReport);
        EXPECT_FALSE(result.isSuccess);
        EXPECT_FALSE(result.content.has_value());
        // Asserted before use, because describing an empty exception pointer would make no sense.
        ASSERT_TRUE(toReport);
        EXPECT_EQ(describeException(toReport), expectedReport);
    }
}

TEST_F(PersoVaultFileUnlockTest, FileShapesAndClearTextsThatAreNotContents) {
    std::exception_ptr toReport;
    // No line feed, two line feeds and an empty file: each breaks the two-part shape, so the call
    // throws before any decryption.
    for (const char* file : {"formatP003-a", "formatP003-a\nb\nc", ""}) {
        EXPECT_THROW(PersoVaultFileUnlock::decryptAndRead(QByteArray(file), QStringLiteral("pw"), toReport), StateError)
            << file;
    }
    // The shape is right, but the first part does not have the format of a vault content. That is
    // thrown, while a damaged text with the proper prefix comes back as an unsuccessful result.
    EXPECT_THROW(PersoVaultFileUnlock::decryptAndRead(QByteArray("formatK002-a-b\n"), QStringLiteral("pw"), toReport),
                 BadCryptoFormatException);

    // Clear bytes that are not UTF-8: refused and reported like an altered text, without their content.
    const QString notUtf8 = encryptForUnlockTest(QString::fromLatin1(QByteArray("\xffmarker-clear").toBase64()),
                                                 {.usesBase64Message = true});
    // The message was encrypted from base64 because a QString could not carry the invalid byte
    // 0xff. The full unlock is used here, since it passes the failure on to the reporter that is
    // checked next.
    const PersoVaultFileUnlockResult refused =
        waitForTask(PersoVaultFileUnlock::unlock((notUtf8 + QStringLiteral("\n")).toUtf8(), QStringLiteral("pw")));
    EXPECT_FALSE(refused.isSuccess);
    ASSERT_EQ(reporter->reports.size(), 1u);
    // The report carries the context of the text decryption, so both ways of decrypting look the
    // same in the reports.
    EXPECT_EQ(reporter->reports[0].context, "TessarynCryptographyV2.decryptWithPassword");
    EXPECT_FALSE(reporter->reports[0].message.contains("marker"));

    // Clear text that is not a content: the reader's typed error.
    const QString notJson = encryptForUnlockTest(QStringLiteral("{\"eventList\":{},"));
    // The password fits and the decryption succeeds, but the JSON stops after the comma. The error
    // is thrown inside the task and comes out through waitForTask instead of turning into an
    // unsuccessful result.
    EXPECT_THROW(waitForTask(PersoVaultFileUnlock::unlock((notJson + QStringLiteral("\n")).toUtf8(), QStringLiteral("pw"))),
                 JsonSyntaxError);
}
