/*
 * Checks a message that is one of five kinds, stored as a JSON object whose "T" key names the
 * kind. Strict reading through fromJson throws an error that names the offending key, while
 * readDecryptedText turns such failures into one report and an empty result. Secret fields must
 * survive the JSON round trip but stay out of the text form and the reports. The last test covers
 * dispatch by kind through when.
 */
#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TrustedContactMessage, EveryKindRoundTripsWithItsKeysThenT) {
    struct Case {
        TrustedContactMessage message;
        const char* json;
        const char* text;
    };
    // The JSON is compared as exact text, so the fields must come first and "T" last. In the text
    // form the vault ID stays readable, while the shared secret and the backup key become ***.
    const Case cases[] = {
        {SharedVaultMessage{"sv-9", "s3cr3t-key"}, R"({"serverSharedVaultID":"sv-9","sharedVaultSecret":"s3cr3t-key","T":"sharedVault"})",
         "TrustedContactMessage.sharedVault(serverSharedVaultID: sv-9, sharedVaultSecret: ***)"},
        {DataBackupMessage{}, R"({"T":"dataBackup"})", "TrustedContactMessage.dataBackup()"},
        {DropDataBackupMessage{}, R"({"T":"dropDataBackup"})", "TrustedContactMessage.dropDataBackup()"},
        {MasterPasswordBackupMessage{"s3cr3t-backup"}, R"({"passwordBackupKey":"s3cr3t-backup","T":"masterPasswordBackup"})",
         "TrustedContactMessage.masterPasswordBackup(passwordBackupKey: ***)"},
        {DropMasterPasswordBackupMessage{}, R"({"T":"dropMasterPasswordBackup"})",
         "TrustedContactMessage.dropMasterPasswordBackup()"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.toJsonText(), c.json);
        const auto back = TrustedContactMessage::fromJson(parseJson(c.json));
        EXPECT_EQ(back, c.message) << c.json;
        // Equal messages must hash alike even when one was built directly and the other parsed.
        EXPECT_EQ(back.hash(), c.message.hash()) << c.json;
        EXPECT_EQ(c.message.toString(), c.text);
        // Compares each case with all five, itself included; only the same table entry, recognised
        // by its address, may be equal. This matters for kinds without fields, such as dataBackup
        // and dropDataBackup, which differ in nothing but their kind.
        for (const auto& other : cases) EXPECT_EQ(c.message == other.message, &c == &other);
    }
    // Extra keys ignored; "T" read after the fields.
    EXPECT_EQ(TrustedContactMessage::fromJson(parseJson(R"({"T":"dataBackup","passwordBackupKey":"k"})")),
              TrustedContactMessage(DataBackupMessage{}));
}

TEST(TrustedContactMessage, StrictReaderErrors) {
    struct Case {
        const char* input;
        // True when the kind itself is not recognised, false when a field of a known kind is
        // missing or has the wrong type.
        bool unionError;
        const char* key;
        const char* message;  // checked when not null
    };
    // Kind names are case-sensitive, so DataBackup is refused. A missing "T" and a null one give
    // the same message, with "null" as the type.
    const Case cases[] = {
        {R"({"T":"DataBackup"})", true, "T", R"(Invalid union type "DataBackup"!)"},
        {R"({"passwordBackupKey":"k"})", true, "T", R"(Invalid union type "null"!)"},
        {R"({"T":null})", true, "T", R"(Invalid union type "null"!)"},
        {R"({"T":"masterPasswordBackup"})", false, "passwordBackupKey", nullptr},
        {R"({"T":"sharedVault","serverSharedVaultID":"1","sharedVaultSecret":5})", false, "sharedVaultSecret", nullptr},
        {R"({"T":"sharedVault","sharedVaultSecret":"k"})", false, "serverSharedVaultID", nullptr},
    };
    for (const auto& c : cases) {
        try {
            TrustedContactMessage::fromJson(parseJson(c.input));
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining inputs still run.
            ADD_FAILURE() << c.input;
        } catch (const JsonUnionTypeError& e) {
            EXPECT_TRUE(c.unionError) << c.input;
            EXPECT_EQ(e.key(), c.key);
            EXPECT_EQ(e.className(), "TrustedContactMessage");
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } catch (const JsonTypeError& e) {
            EXPECT_FALSE(c.unionError) << c.input;
            EXPECT_EQ(e.key(), c.key) << c.input;
        }
    }
}

TEST(TrustedContactMessage, UnreadableDecryptedTextsAreReportedAndSkipped) {
    struct Case {
        const char* text;
        const char* key;  // named by the report
    };
    // Inputs without a key to blame, such as a list, cut-off JSON or empty text, are reported
    // under <root>. Several cases carry the marker s3cr3t so that a report quoting its input would
    // be noticed below.
    const Case cases[] = {
        {R"({"T":"newerKind","secret":"s3cr3t"})", "T"},
        {R"({"T":"masterPasswordBackup"})", "passwordBackupKey"},
        {R"({"T":"sharedVault","serverSharedVaultID":"1","sharedVaultSecret":["s3cr3t"]})", "sharedVaultSecret"},
        {R"(["s3cr3t"])", "<root>"},
        {R"({"T":"dataBackup",)", "<root>"},
        {"", "<root>"},
    };
    for (const auto& c : cases) {
        ScopedRecordingReporter reporter;
        EXPECT_FALSE(TrustedContactMessage::readDecryptedText(c.text).has_value()) << c.text;
        // ASSERT ends the test here because front() on an empty list would be undefined.
        ASSERT_EQ(reporter->reports.size(), 1u) << c.text;
        EXPECT_EQ(reporter->reports.front().context, "TrustedContactMessage.read");
        // The key is searched for with its quotes, so "T" cannot match the T of a class name.
        EXPECT_TRUE(reporter->reports.front().message.contains(QStringLiteral("\"%1\"").arg(c.key)))
            << reporter->reports.front().message.toStdString();
        EXPECT_FALSE(reporter->reports.front().message.contains("s3cr3t"));
        // The strict error text quotes an unknown kind, but the report must not repeat it, since
        // it comes from decrypted content.
        EXPECT_FALSE(reporter->reports.front().message.contains("newerKind"));
    }
    // A new reporter shows that a readable text yields the message and no report.
    ScopedRecordingReporter reporter;
    EXPECT_EQ(TrustedContactMessage::readDecryptedText(R"({"passwordBackupKey":"k","T":"masterPasswordBackup"})"),
              TrustedContactMessage(MasterPasswordBackupMessage{"k"}));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST(TrustedContactMessage, WhenCallsTheHandlerOfTheKindWithItsFieldsAndReturnsItsResult) {
    // Each handler returns a different prefix plus its fields, so a call to the wrong handler or
    // swapped fields would change the string. The parameter type makes the plain kind structs
    // below convert to a message first.
    auto describe = [](const TrustedContactMessage& message) {
        return message.when(
            [](const SharedVaultMessage& m) { return "sharedVault " + m.serverSharedVaultID + " " + m.sharedVaultSecret; },
            [](const DataBackupMessage&) { return QStringLiteral("dataBackup"); },
            [](const DropDataBackupMessage&) { return QStringLiteral("dropDataBackup"); },
            [](const MasterPasswordBackupMessage& m) { return "masterPasswordBackup " + m.passwordBackupKey; },
            [](const DropMasterPasswordBackupMessage&) { return QStringLiteral("dropMasterPasswordBackup"); });
    };
    EXPECT_EQ(describe(SharedVaultMessage{"12", "key"}), "sharedVault 12 key");
    EXPECT_EQ(describe(DataBackupMessage{}), "dataBackup");
    EXPECT_EQ(describe(DropDataBackupMessage{}), "dropDataBackup");
    EXPECT_EQ(describe(MasterPasswordBackupMessage{"k"}), "masterPasswordBackup k");
    EXPECT_EQ(describe(DropMasterPasswordBackupMessage{}), "dropMasterPasswordBackup");
}
