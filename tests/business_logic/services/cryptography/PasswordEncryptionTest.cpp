// Password-encrypted texts (formatP003 written, formatP003/P002 read) and
// password challenge responses. Every derivation here uses real limits: the
// normal setting (2 passes, 64 MiB) or the costlier weak-password setting
// (4 passes, 256 MiB), never less, since readers refuse lower limits; one
// test tries the lowest costs that test programs may choose.

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/services/foundation/ParallelRanges.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using testsupport::waitForTask;

namespace {

// The helpers block until their task is done and hand back its result, so a test reads as plain
// steps and an exception thrown in the task reaches EXPECT_THROW.
class PasswordEncryption : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    static QString encrypt(const QString& message, const QString& password, bool withChallenge,
                           PasswordEncryptionOptions options = {}) {
        return waitForTask(TessarynCryptographyV2::encryptWithPassword(message, password, withChallenge, options));
    }
    static DecryptionResult decrypt(const QString& text, const QString& password) {
        return waitForTask(TessarynCryptographyV2::decryptWithPassword(text, password));
    }
    // Answers the challenge of a text already split into its nine fields: 1 is the algorithm, 2
    // and 3 the limits, 4 the salt, 5 the challenge. The call takes the challenge before the salt,
    // both as strings, so swapping them would still compile. Tests compare the result with field
    // 6, the response the writer stored.
    static QString answer(const QStringList& f, const QString& password,
                          PasswordEncryptedDataFormat format = PasswordEncryptedDataFormat::p003) {
        return waitForTask(TessarynCryptographyV2::computePasswordChallengeResponse(
            f[2].toLongLong(), format, f[1], f[3].toLongLong(), f[5], f[4], password));
    }

    // gtest builds a new fixture object for each test, so a report made in one test isn't counted
    // in the next.
    ScopedRecordingReporter reporter;
};

// Replaces one of the fields between hyphens, counted from 0; the index must exist. Standard
// base64 has no hyphen, so splitting can't cut a field in two. An empty value leaves the field in
// place and the count unchanged: field 1 of a-b-c set to nothing gives a--c.
QString withField(const QString& text, int index, const QString& value) {
    QStringList fields = text.split(u'-');
    fields[index] = value;
    return fields.join(u'-');
}

// The text with one byte of a base64 field flipped (the field keeps its size).
QString withFlippedByte(const QString& text, int index) {
    // The field must hold at least one byte, since the middle one is changed: byte 8 of a 16-byte
    // salt. The result is valid base64 of the same length, so it passes the format checks and the
    // failure has to come from opening the box.
    QByteArray bytes = QByteArray::fromBase64(text.split(u'-')[index].toLatin1());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    return withField(text, index, QString::fromLatin1(bytes.toBase64()));
}

TEST_F(PasswordEncryption, RoundTripsWithTheExactLayout) {
    // expectedClear differs from message only when the message is given as base64: then the box
    // holds the decoded bytes.
    struct Case {
        const char* name;
        QString message;
        QString password;
        bool withChallenge;
        PasswordEncryptionOptions options;
        const char* opsLimit;
        const char* memLimit;
        QString expectedClear;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("h\u00e9llo w\u00f6rld \U0001F510"), QStringLiteral("p\u00e2ss w\u00f6rd"), false,
         {}, "2", "67108864", QStringLiteral("h\u00e9llo w\u00f6rld \U0001F510")},
        {"challenge", QStringLiteral("{\"vault\":[1,2,3]}"), QStringLiteral("Master-Password-1"), true, {}, "2",
         "67108864", QStringLiteral("{\"vault\":[1,2,3]}")},
        {"empty", QString(), QString(), false, {}, "2", "67108864", QString()},
        // The browser-extension set-up form: base64 message, six-digit code, costlier setting.
        {"weak+base64", QString::fromLatin1(QByteArray("s\xc3\xa9same").toBase64()), QStringLiteral("042917"),
         false, {.useWeakPasswordSettings = true, .usesBase64Message = true}, "4", "268435456",
         QStringLiteral("s\u00e9same")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = encrypt(c.message, c.password, c.withChallenge, c.options);
        const QStringList f = text.split(u'-');
        ASSERT_EQ(f.size(), 9);
        EXPECT_EQ(f[0], "formatP003");
        EXPECT_EQ(f[1], "argon2id13");
        EXPECT_EQ(f[2], c.opsLimit);
        EXPECT_EQ(f[3], c.memLimit);
        // Base64 writes 4 characters for each started group of 3 bytes: 16 bytes of salt or
        // challenge take 24, the 32-byte response takes 44 and the 24-byte nonce takes 32.
        EXPECT_EQ(f[4].size(), 24);
        EXPECT_EQ(f[5].size(), c.withChallenge ? 24 : 0);
        EXPECT_EQ(f[6].size(), c.withChallenge ? 44 : 0);
        if (!c.withChallenge) {
            // Without a challenge, fields 5 and 6 stay as empty fields, so three hyphens stand
            // between salt and nonce and the later indexes don't move.
            EXPECT_TRUE(text.contains(f[4] + "---" + f[7]));
        }
        EXPECT_EQ(f[7].size(), 32);
        // The box is the clear text plus a 16-byte tag, counted in UTF-8 bytes and not characters:
        // the seven bytes of the last row give 23, the empty message 16.
        EXPECT_EQ(QByteArray::fromBase64(f[8].toLatin1()).size(), c.expectedClear.toUtf8().size() + 16);
        // Readers need no flag: the limits come from the text.
        EXPECT_EQ(decrypt(text, c.password), DecryptionResult::success(c.expectedClear));
        if (c.withChallenge) {
            EXPECT_EQ(answer(f, c.password), f[6]);
            EXPECT_NE(answer(f, c.password + "x"), f[6]);
        }
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PasswordEncryption, SameInputsGiveDifferentTexts) {
    const QString a = encrypt(QStringLiteral("same"), QStringLiteral("pw"), true);
    const QString b = encrypt(QStringLiteral("same"), QStringLiteral("pw"), true);
    const QStringList fa = a.split(u'-'), fb = b.split(u'-');
    EXPECT_NE(fa[4], fb[4]);  // salt
    EXPECT_NE(fa[5], fb[5]);  // challenge
    EXPECT_NE(fa[7], fb[7]);  // nonce
    EXPECT_EQ(decrypt(a, QStringLiteral("pw")), DecryptionResult::success(QStringLiteral("same")));
    EXPECT_EQ(decrypt(b, QStringLiteral("pw")), DecryptionResult::success(QStringLiteral("same")));
}

// A wrong password looks the same as altered data: in both cases the box doesn't authenticate
// under the derived key. All four rows are well formed, so each runs a full derivation and ends in
// an error result without a report.
TEST_F(PasswordEncryption, WrongPasswordOrAlteredTextGivesAnErrorResultWithoutReport) {
    const QString text = encrypt(QStringLiteral("vault content"), QStringLiteral("right"), true);
    struct Case {
        const char* name;
        QString text;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", text, QStringLiteral("Right")},
        {"altered salt", withFlippedByte(text, 4), QStringLiteral("right")},
        {"altered nonce", withFlippedByte(text, 7), QStringLiteral("right")},
        {"altered box", withFlippedByte(text, 8), QStringLiteral("right")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decrypt(c.text, c.password), DecryptionResult::error()) << c.name;
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PasswordEncryption, MalformedTextsAreReportedOnceAndGiveAnErrorResult) {
    // A well-formed text to take apart; the limits are read before any derivation,
    // so every case below returns without deriving.
    const QString salt = QString::fromLatin1(QByteArray(16, 'S').toBase64());
    const QString nonce = QString::fromLatin1(QByteArray(24, 'N').toBase64());
    const QString box = QString::fromLatin1(QByteArray(40, 'B').toBase64());
    // This text is well formed, so in each row the changed part is what gets refused. It isn't
    // opened itself: its box is filler and would fail only after a derivation.
    const QString good = "formatP003-argon2id13-2-67108864-" + salt + "---" + nonce + "-" + box;
    struct Case {
        const char* name;
        QString text;
    };
    // Some limits are tried just outside the accepted range: 11 against a ceiling of 10, and
    // 1073741825, one byte over 1 GiB. 4398046510080 is (2^32 - 1) * 1024, so its count of KiB
    // still fits in 32 bits. Three passes are enough for Argon2id but not for Argon2i. The nonce
    // cut to 31 characters ends in a group of three, and a box of 10 bytes can't even hold the
    // 16-byte tag.
    const Case cases[] = {
        {"eight fields", "formatP003-argon2id13-2-67108864-" + salt + "--" + nonce + "-" + box},
        {"tag only", QStringLiteral("formatP003")},
        {"opslimit not an integer", withField(good, 2, "2x")},
        {"opslimit signed", withField(good, 2, "+2")},
        {"memlimit empty", withField(good, 3, "")},
        {"memlimit beyond 64 bits", withField(good, 3, "99999999999999999999999")},
        {"opslimit below the floor", withField(good, 2, "1")},
        {"memlimit below the floor", withField(good, 3, "8192")},
        {"opslimit above the ceiling", withField(good, 2, "11")},
        {"opslimit huge", withField(good, 2, "4294967295")},
        {"memlimit above 1 GiB", withField(good, 3, "1073741825")},
        {"memlimit 4 TiB", withField(good, 3, "4398046510080")},
        {"argon2i below its floor", withField(withField(good, 1, "argon2i13"), 2, "3")},
        {"salt not base64", withField(good, 4, "not*base64")},
        {"salt 15 bytes", withField(good, 4, QString::fromLatin1(QByteArray(15, 'S').toBase64()))},
        {"nonce 23 bytes", withField(good, 7, QString::fromLatin1(QByteArray(23, 'N').toBase64()))},
        {"nonce unpadded", withField(good, 7, nonce.left(31))},
        {"box 10 bytes", withField(good, 8, QString::fromLatin1(QByteArray(10, 'B').toBase64()))},
        {"box empty", withField(good, 8, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share the fixture's reporter, so it is emptied first for the count of one to
        // belong to this row.
        reporter->reports.clear();
        EXPECT_EQ(decrypt(c.text, QStringLiteral("pw-marker")), DecryptionResult::error());
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, "TessarynCryptographyV2.decryptWithPassword");
        EXPECT_FALSE(reporter->reports[0].message.contains("pw-marker"));
        EXPECT_FALSE(reporter->reports[0].message.contains(salt));
        EXPECT_FALSE(reporter->reports[0].message.contains(box));
    }
}

TEST_F(PasswordEncryption, ClearBytesThatAreNotUtf8AreReportedWithoutTheirContent) {
    // "\xff" then a marker: not UTF-8, so the reader refuses it.
    const QString text = encrypt(QString::fromLatin1(QByteArray("\xffmarker-clear").toBase64()),
                                 QStringLiteral("pw"), false, {.usesBase64Message = true});
    // The box authenticates, so the failure comes only when the clear bytes are turned into a
    // string. Unlike a wrong password this is reported, but the message must not quote the clear
    // text. usesBase64Message is what lets bytes that aren't UTF-8 into the box.
    EXPECT_EQ(decrypt(text, QStringLiteral("pw")), DecryptionResult::error());
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, "TessarynCryptographyV2.decryptWithPassword");
    EXPECT_FALSE(reporter->reports[0].message.contains("marker"));
}

// A text that doesn't start with a known tag, in exact case, throws and makes no report. The tag
// formatP003 alone, by contrast, counts as a malformed text and gives a reported error result.
TEST_F(PasswordEncryption, TextsWithoutAPasswordTagRaiseBadCryptoFormat) {
    for (const char* text : {"formatK002-AAAA-BBBB", "FormatP003-argon2id13-2-67108864-a---b-c", "formatp003-x",
                             "", "xformatP003-argon2id13"}) {
        EXPECT_THROW(decrypt(QString::fromLatin1(text), QStringLiteral("pw")), BadCryptoFormatException) << text;
    }
    EXPECT_TRUE(reporter->reports.empty());
}

// Encrypting has no error result to return: a message announced as base64 must decode strictly,
// and this one has a space and an exclamation mark, so the task throws.
TEST_F(PasswordEncryption, EncryptFailsOnAMessageThatIsNotBase64) {
    EXPECT_THROW(encrypt(QStringLiteral("not base64!"), QStringLiteral("pw"), false, {.usesBase64Message = true}),
                 CryptoInputError);
}

// Both calls use the same password, salt, limits and challenge, so only the format can make the
// responses differ. The response stored in a formatP003 text matches the p003 call alone, though
// both are 44 characters long.
TEST_F(PasswordEncryption, ChallengeResponseKeyDependsOnTheFormat) {
    const QString text = encrypt(QStringLiteral("m"), QStringLiteral("pw"), true);
    const QStringList f = text.split(u'-');
    const QString p003 = answer(f, QStringLiteral("pw"), PasswordEncryptedDataFormat::p003);
    const QString p002 = answer(f, QStringLiteral("pw"), PasswordEncryptedDataFormat::deprecatedP002);
    EXPECT_EQ(p003, f[6]);
    EXPECT_NE(p002, p003);
    EXPECT_EQ(p002.size(), 44);
}

TEST_F(PasswordEncryption, ChallengeWithBadParametersFailsBeforeDeriving) {
    const QString salt = QString::fromLatin1(QByteArray(16, 's').toBase64());
    const QString challenge = QString::fromLatin1(QByteArray(16, 'c').toBase64());
    struct Case {
        const char* name;
        int64_t cpu;
        const char* algorithm;
        int64_t memory;
        QString challenge;
        QString salt;
    };
    // Each row has one fault only. 33554432 is 32 MiB, the Argon2i memory floor, so that row fails
    // on its 3 passes alone. 2147483648 is one more than a signed 32-bit integer can hold, so the
    // costs have to stay int64_t.
    const Case cases[] = {
        {"opslimit below the floor", 1, "argon2id13", 67108864, challenge, salt},
        {"memlimit below the floor", 2, "argon2id13", 8192, challenge, salt},
        {"argon2i below its floor", 3, "argon2i13", 33554432, challenge, salt},
        {"memlimit above 1 GiB", 2, "argon2id13", 2147483648, challenge, salt},
        {"opslimit above the ceiling", 11, "argon2id13", 67108864, challenge, salt},
        {"negative cost", -2, "argon2id13", 67108864, challenge, salt},
        {"salt not base64", 2, "argon2id13", 67108864, challenge, QStringLiteral("%%%")},
        {"salt 8 bytes", 2, "argon2id13", 67108864, challenge, QStringLiteral("c2FsdHNhbHQ=")},
        {"challenge not base64", 2, "argon2id13", 67108864, QStringLiteral("YWJ"), salt},
    };
    for (const Case& c : cases) {
        // Decryption turns the same bad limits into an error result; here the caller gets the
        // exception.
        EXPECT_THROW(waitForTask(TessarynCryptographyV2::computePasswordChallengeResponse(
                         c.cpu, PasswordEncryptedDataFormat::p003, QString::fromLatin1(c.algorithm), c.memory,
                         c.challenge, c.salt, QStringLiteral("pw"))),
                     CryptoInputError)
            << c.name;
    }
}

TEST_F(PasswordEncryption, LimitBoundsCoverEveryLimitThisClientAndOlderOnesWrote) {
    const Argon2Bounds id = TessarynCryptographyV2::argon2Bounds(u"argon2id13");
    // The floors are libsodium's interactive limits, which are also the costs of an ordinary text.
    // A text written at the normal setting sits exactly on the floor, so the check must accept
    // equality.
    EXPECT_EQ(id.minOpsLimit, crypto_pwhash_opslimit_interactive());
    EXPECT_EQ(id.minMemLimit, crypto_pwhash_memlimit_interactive());
    EXPECT_EQ(id.maxOpsLimit, 10u);
    EXPECT_EQ(id.maxMemLimit, 1073741824u);
    EXPECT_LE(crypto_pwhash_opslimit_sensitive(), id.maxOpsLimit);  // the weak-password setting
    EXPECT_LE(crypto_pwhash_memlimit_moderate(), id.maxMemLimit);
    // Anything but "argon2i13" is Argon2id, with Argon2id's bounds.
    EXPECT_EQ(TessarynCryptographyV2::argon2Bounds(u"").minMemLimit, id.minMemLimit);
    EXPECT_EQ(TessarynCryptographyV2::argon2Bounds(u"Argon2i13").minMemLimit, id.minMemLimit);

    const Argon2Bounds i = TessarynCryptographyV2::argon2Bounds(u"argon2i13");
    EXPECT_EQ(i.minOpsLimit, crypto_pwhash_argon2i_opslimit_interactive());
    EXPECT_EQ(i.minMemLimit, crypto_pwhash_argon2i_memlimit_interactive());
    EXPECT_LE(crypto_pwhash_argon2i_opslimit_sensitive(), i.maxOpsLimit);
    EXPECT_LE(crypto_pwhash_argon2i_memlimit_sensitive(), i.maxMemLimit);
}

TEST_F(PasswordEncryption, TheTestProgramsLowestCostsLowerOnlyTheArgon2idFloorWithTheCostsWritten) {
    // The level is a static setting shared by the tests of this program, so the test first makes
    // sure that it is the production one.
    ASSERT_EQ(TessarynCryptographyV2::argon2CostLevel(), Argon2CostLevel::production);
    const Argon2Costs ordinary = TessarynCryptographyV2::argon2WriteCosts();
    EXPECT_EQ(ordinary.opsLimit, crypto_pwhash_opslimit_interactive());
    EXPECT_EQ(ordinary.memLimit, crypto_pwhash_memlimit_interactive());
    const Argon2Costs weak = TessarynCryptographyV2::argon2WriteCosts(true);
    EXPECT_EQ(weak.opsLimit, crypto_pwhash_opslimit_sensitive());
    EXPECT_EQ(weak.memLimit, crypto_pwhash_memlimit_moderate());
    const Argon2Bounds productionI = TessarynCryptographyV2::argon2Bounds(u"argon2i13");

    QString lowest;
    {
        // The destructor puts the level back on each way out of the block, including the return
        // inside a failed ASSERT and an exception. Otherwise later tests would write at the lowest
        // costs and expect the real ones.
        struct Restore {
            ~Restore() { TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel::production); }
        } restore;
        TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel::lowestForTests);
        lowest = encrypt(QStringLiteral("cheap"), QStringLiteral("pw"), true);
        const QStringList f = lowest.split(u'-');
        ASSERT_EQ(f.size(), 9);
        // Fields 1 to 3: one pass over 8192 bytes, the smallest costs libsodium takes for
        // Argon2id.
        EXPECT_EQ(f.mid(1, 3), QStringList({"argon2id13", "1", "8192"}));
        EXPECT_EQ(decrypt(lowest, QStringLiteral("pw")), DecryptionResult::success(QStringLiteral("cheap")));
        EXPECT_EQ(answer(f, QStringLiteral("pw")), f[6]);
        // The weak-password setting stays the costlier one at this level, by one more pass and not
        // by more memory.
        EXPECT_EQ(encrypt(QStringLiteral("x"), QStringLiteral("pw"), false, {.useWeakPasswordSettings = true})
                      .split(u'-')
                      .mid(2, 2),
                  QStringList({"2", "8192"}));
        EXPECT_EQ(TessarynCryptographyV2::derivePasswordKey("pw").opsLimit, 1u);

        const Argon2Bounds id = TessarynCryptographyV2::argon2Bounds(u"argon2id13");
        EXPECT_EQ(id.minOpsLimit, 1u);
        EXPECT_EQ(id.minMemLimit, 8192u);
        EXPECT_EQ(id.maxOpsLimit, 10u);
        EXPECT_EQ(id.maxMemLimit, 1073741824u);
        const Argon2Bounds i = TessarynCryptographyV2::argon2Bounds(u"argon2i13");
        EXPECT_EQ(i.minOpsLimit, productionI.minOpsLimit);
        EXPECT_EQ(i.minMemLimit, productionI.minMemLimit);
        // Even now the range is enforced: 4096 is half the lowered memory floor, and the other two
        // values are one over their ceilings.
        for (const QString& refused : {withField(lowest, 3, "4096"), withField(lowest, 2, "11"),
                                       withField(lowest, 3, "1073741825")}) {
            EXPECT_EQ(decrypt(refused, QStringLiteral("pw")), DecryptionResult::error()) << refused.toStdString();
        }
    }
    // Back at the production level, such a text is below the floor.
    ASSERT_EQ(TessarynCryptographyV2::argon2CostLevel(), Argon2CostLevel::production);
    // The same text opened inside the block, so its refusal here comes from the floor alone.
    EXPECT_EQ(decrypt(lowest, QStringLiteral("pw")), DecryptionResult::error());
    EXPECT_EQ(TessarynCryptographyV2::argon2Bounds(u"argon2id13").minMemLimit, crypto_pwhash_memlimit_interactive());
}

TEST(PasswordEncryptedDataFormatTest, FromStringReadsTheTagAtTheStart) {
    // The tag is matched at the start, in exact case, and what follows it doesn't matter. A space
    // before it is enough for a refusal.
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(u"formatP003"), PasswordEncryptedDataFormat::p003);
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(u"formatP003-anything"), PasswordEncryptedDataFormat::p003);
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(u"formatP002"), PasswordEncryptedDataFormat::deprecatedP002);
    for (const char16_t* text : {u"formatp003", u"FormatP003", u"", u"formatK002", u" formatP003"}) {
        try {
            (void)XPasswordEncryptedDataFormat::fromString(text);
            ADD_FAILURE() << QString::fromUtf16(text).toStdString();
        } catch (const NotImplementedError& e) {
            EXPECT_STREQ(e.what(), "Unknown format in XPasswordEncryptionDataFormat.fromString");
        }
    }
    EXPECT_EQ(toString(PasswordEncryptedDataFormat::p003), "PasswordEncryptedDataFormat.p003");
    EXPECT_EQ(toString(PasswordEncryptedDataFormat::deprecatedP002),
              "PasswordEncryptedDataFormat.deprecatedP002");
}

TEST_F(PasswordEncryption, DerivationsLeaveTheCallingThreadAndRunSideBySide) {
    const QString messages[] = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    const QString passwords[] = {QStringLiteral("pw1"), QStringLiteral("pw2"), QStringLiteral("pw3")};
    // All three are started before any is waited for, so their derivations can overlap. Each has
    // its own message and password, so a result handed to the wrong task would show, and only the
    // middle one writes a challenge.
    std::vector<QCoro::Task<QString>> encryptions;
    for (int i = 0; i < 3; ++i) {
        encryptions.push_back(TessarynCryptographyV2::encryptWithPassword(messages[i], passwords[i], i == 1));
        // The call returns before the derivation: its result needs the event loop.
        EXPECT_FALSE(encryptions.back().isReady());
    }
    QStringList texts;
    for (auto& task : encryptions) texts << waitForTask(std::move(task));

    std::vector<QCoro::Task<DecryptionResult>> decryptions;
    for (int i = 0; i < 3; ++i) {
        decryptions.push_back(TessarynCryptographyV2::decryptWithPassword(texts[i], passwords[i]));
        EXPECT_FALSE(decryptions.back().isReady());
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(waitForTask(std::move(decryptions[i])), DecryptionResult::success(messages[i]));
    }
}

TEST_F(PasswordEncryption, InitTwiceIsHarmless) {
    // SetUpTestSuite has already initialised the class, so these are further calls on top of that
    // one.
    waitForTask(TessarynCryptographyV2::init());
    waitForTask(TessarynCryptographyV2::init());
    EXPECT_TRUE(TessarynCryptographyV2::isInitialized());
}

}  // namespace

// ---- texts under a kept key ---------------------------------------------------------

namespace {

// Runs one derivation at the current cost level and returns what writing needs later: the salt,
// the limits, the key for boxes and the key for challenge responses.
PasswordDerivedKey keptPasswordKey(const QByteArray& password) { return TessarynCryptographyV2::derivePasswordKey(password); }

// The kept key is read and written: it is used when the salt of the text matches, and replaced
// when a formatP003 text with another salt opens. keptKeyReplaced tells the caller which happened.
// The 0 asks for no zero bytes after the clear text.
PasswordDecryptedBytes openWithKept(const QString& text, const QByteArray& password, PasswordDerivedKey& kept) {
    return TessarynCryptographyV2::decryptBytesWithPassword(text.toUtf8(), SecretBuffer::copyOf(password), 0, kept);
}

}  // namespace

TEST_F(PasswordEncryption, KeptKeyTextsKeepTheLayoutWithAFreshChallengeAndNonce) {
    const PasswordDerivedKey key = keptPasswordKey("Master-Password-1");
    const QByteArray message = "{\"vault\":[1,2,3]}";
    const QString a = TessarynCryptographyV2::encryptWithDerivedKey(message, key, true);
    const QString b = TessarynCryptographyV2::encryptWithDerivedKey(message, key, true);
    const QStringList fa = a.split(u'-'), fb = b.split(u'-');
    ASSERT_EQ(fa.size(), 9);
    EXPECT_EQ(fa.mid(0, 4), QStringList({"formatP003", "argon2id13", "2", "67108864"}));
    // The salt belongs to the key and can't change without a new derivation, so both texts carry
    // it. The nonce must then be new each time: two boxes under one key and one nonce would show
    // how their contents differ.
    EXPECT_EQ(fa[4], QString::fromLatin1(key.salt.toBase64()));
    EXPECT_EQ(fa[4], fb[4]);
    EXPECT_EQ(fa[5].size(), 24);
    EXPECT_EQ(fa[6].size(), 44);
    EXPECT_NE(fa[5], fb[5]);  // challenge
    EXPECT_NE(fa[7], fb[7]);  // nonce
    // What the server checks: the answer to the text's challenge under its salt.
    EXPECT_EQ(answer(fa, QStringLiteral("Master-Password-1")), fa[6]);
    EXPECT_EQ(answer(fb, QStringLiteral("Master-Password-1")), fb[6]);
    // decrypt gets no kept key and derives from the text's own fields, so opening here shows that
    // both paths arrive at the same key.
    EXPECT_EQ(decrypt(a, QStringLiteral("Master-Password-1")), DecryptionResult::success(QString::fromUtf8(message)));
    // Without a challenge: the plain form, byte for byte as before.
    const QString plain = TessarynCryptographyV2::encryptWithDerivedKey(message, key, false);
    EXPECT_TRUE(plain.contains(fa[4] + "---"));
    EXPECT_EQ(decrypt(plain, QStringLiteral("Master-Password-1")), DecryptionResult::success(QString::fromUtf8(message)));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PasswordEncryption, InPlaceTextsOpenLikeTheCopyingForm) {
    const PasswordDerivedKey key = keptPasswordKey("Master-Password-1");
    // A short message and one longer than the copy libsodium makes of its first
    // block; each with spare room for the tag and without.
    std::string longer(5000, 'x');
    for (std::size_t i = 0; i < longer.size(); i += 7) longer[i] = static_cast<char>('a' + i % 26);
    for (const std::string& expected : {std::string("{\"vault\":[1,2,3],\"n\":\"0123456789\"}"), longer}) {
        for (const bool room : {true, false}) {
            for (const bool withChallenge : {true, false}) {
                std::string buffer;
                // 64 bytes of spare room hold the 16-byte tag, so the box fits without a new
                // allocation; with none the string has to grow. The short message has 34
                // characters and needs 50.
                buffer.reserve(expected.size() + (room ? 64 : 0));
                buffer.assign(expected);
                // reserve may give more than asked, so this checks that the string really is in
                // the state the row stands for; otherwise both rows could test the same path.
                ASSERT_EQ(buffer.capacity() >= expected.size() + 16, room);
                const QString text = TessarynCryptographyV2::encryptInPlaceWithDerivedKey(buffer, key, withChallenge);
                const QStringList fields = text.split(u'-');
                ASSERT_EQ(fields.size(), 9);
                EXPECT_EQ(fields[4], QString::fromLatin1(key.salt.toBase64()));
                EXPECT_EQ(fields[5].isEmpty(), !withChallenge);
                if (withChallenge) {
                    EXPECT_EQ(answer(fields, QStringLiteral("Master-Password-1")), fields[6]);
                }
                EXPECT_EQ(decrypt(text, QStringLiteral("Master-Password-1")),
                          DecryptionResult::success(QString::fromStdString(expected)));
                // The buffer holds the box now, never the clear text.
                EXPECT_EQ(buffer.size(), expected.size() + 16);
                EXPECT_EQ(buffer.find(expected.substr(0, 12)), std::string::npos);
            }
            // The bytes form: the same text appended after what out holds.
            std::string buffer;
            buffer.reserve(expected.size() + (room ? 64 : 0));
            buffer.assign(expected);
            QByteArray out("kept");
            TessarynCryptographyV2::appendInPlaceWithDerivedKey(buffer, key, out);
            // The output may only be appended to: its first four characters stay, and are cut off
            // again before the text is read.
            ASSERT_TRUE(out.startsWith("keptformatP003-argon2id13-"));
            const QString text = QString::fromLatin1(out.mid(4));
            const QStringList fields = text.split(u'-');
            ASSERT_EQ(fields.size(), 9);
            EXPECT_EQ(fields[4], QString::fromLatin1(key.salt.toBase64()));
            EXPECT_TRUE(fields[5].isEmpty());
            EXPECT_TRUE(fields[6].isEmpty());
            EXPECT_EQ(decrypt(text, QStringLiteral("Master-Password-1")),
                      DecryptionResult::success(QString::fromStdString(expected)));
            EXPECT_EQ(buffer.find(expected.substr(0, 12)), std::string::npos);
        }
    }
    EXPECT_TRUE(reporter->reports.empty());
}

// Boxes of a megabyte and more are opened by several threads: each size around
// that limit opens to the very bytes written, followed by zeros, and a box
// altered anywhere (its tag, its first block, its last byte) opens to nothing.
TEST_F(PasswordEncryption, LargeBoxesOpenAsSmallOnesAndAlteredOnesNowhere) {
    const QByteArray password("Master-Password-1");
    PasswordDerivedKey key = keptPasswordKey(password);
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kPadding = 64;
    // The box is 16 bytes longer than the message, so these sizes give boxes of one byte under 1
    // MiB, exactly 1 MiB, 63 bytes over it, and 3 MiB plus 21 bytes.
    for (const std::size_t size : {kMiB - 17, kMiB - 16, kMiB + 47, 3 * kMiB + 5}) {
        SCOPED_TRACE(size);
        std::string message(size, ' ');
        uint32_t seed = static_cast<uint32_t>(size);
        for (char& c : message) {
            // A linear congruential generator in unsigned 32-bit arithmetic, which wraps by rule.
            // Its top byte modulo 90 gives the characters from ! to z, and the seed is the size,
            // so each run makes the same message. With no short pattern in it, a range opened at
            // the wrong offset can't look right.
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>('!' + (seed >> 24) % 90);
        }
        const QString text = TessarynCryptographyV2::encryptWithDerivedKey(
            QByteArrayView(message.data(), static_cast<qsizetype>(message.size())), key, false);
        // Opened under the key it was written with (no derivation).
        const PasswordDecryptedBytes opened = TessarynCryptographyV2::decryptBytesWithPassword(
            text.toUtf8(), SecretBuffer::copyOf(password), kPadding, key);
        ASSERT_FALSE(opened.keptKeyReplaced);
        ASSERT_TRUE(opened.isSuccess);
        EXPECT_TRUE(opened.bytes() == message);
        // Reads past opened.size, which is allowed only because kPadding extra bytes were asked
        // for when opening.
        const std::string_view after(opened.bytes().data() + opened.size, kPadding);
        EXPECT_EQ(after, std::string(kPadding, '\0'));

        const QByteArray box = QByteArray::fromBase64(text.split(u'-')[8].toLatin1());
        // The tag takes the first 16 bytes of the box, so 3 falls in the tag and 20 on byte 4 of
        // the encrypted message. One wrong bit at any of the three places must refuse the whole
        // box.
        for (const qsizetype position : {qsizetype{3}, qsizetype{20}, box.size() - 1}) {
            QByteArray altered = box;
            altered[position] = static_cast<char>(altered[position] ^ 0x20);
            const QString alteredText = withField(text, 8, QString::fromLatin1(altered.toBase64()));
            EXPECT_FALSE(TessarynCryptographyV2::decryptBytesWithPassword(alteredText.toUtf8(),
                                                                          SecretBuffer::copyOf(password), 0, key)
                             .isSuccess)
                << position;
        }
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PasswordEncryption, AKeptKeyOpensItsOwnSaltAndIsReplacedByAnotherTextsKey) {
    const QByteArray password = "pw";
    PasswordDerivedKey kept = keptPasswordKey(password);
    const QString own = TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView("own"), kept, true);
    const QString other = encrypt(QStringLiteral("other"), QStringLiteral("pw"), true);
    // Written as formatP003 and then given the older tag. It has no challenge, so it holds no
    // response that would depend on the format, and it must open with the same password.
    const QString older = withField(encrypt(QStringLiteral("older"), QStringLiteral("pw"), false), 0,
                                    QStringLiteral("formatP002"));

    // Its own salt: no derivation.
    uint64_t before = TessarynCryptographyV2::derivationCount();
    PasswordDecryptedBytes opened = openWithKept(own, password, kept);
    EXPECT_TRUE(opened.isSuccess);
    EXPECT_EQ(opened.bytes(), "own");
    EXPECT_FALSE(opened.keptKeyReplaced);
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), before);

    // A wrong password on another text: nothing kept.
    const QByteArray salt = kept.salt;
    // This derives a key from the wrong password. Keeping it would make the next text written
    // under the kept key unreadable with the right password, so a key may be kept only after its
    // box has opened.
    opened = openWithKept(other, "wrong", kept);
    EXPECT_FALSE(opened.isSuccess);
    EXPECT_FALSE(opened.keptKeyReplaced);
    EXPECT_EQ(kept.salt, salt);

    // A formatP002 text derives and keeps nothing.
    opened = openWithKept(older, password, kept);
    // The password is right and the box opens, yet the kept key stays: success alone isn't enough
    // to replace it.
    EXPECT_TRUE(opened.isSuccess);
    EXPECT_FALSE(opened.keptKeyReplaced);
    EXPECT_EQ(kept.salt, salt);

    // Another salt: derived once, then kept (its challenge key too).
    before = TessarynCryptographyV2::derivationCount();
    opened = openWithKept(other, password, kept);
    EXPECT_TRUE(opened.isSuccess);
    EXPECT_EQ(opened.bytes(), "other");
    EXPECT_TRUE(opened.keptKeyReplaced);
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), before + 1);
    EXPECT_EQ(QString::fromLatin1(kept.salt.toBase64()), other.split(u'-')[4]);
    opened = openWithKept(other, password, kept);
    EXPECT_TRUE(opened.isSuccess);
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), before + 1);
    // The response in a new text is made with the kept challenge key. If only the box key had been
    // replaced, this text would open but its response would not match.
    const QStringList next = TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView("next"), kept, true).split(u'-');
    EXPECT_EQ(answer(next, QStringLiteral("pw")), next[6]);
    EXPECT_TRUE(reporter->reports.empty());
}

namespace {

// Built field by field. A field added to PasswordDerivedKey must be added here too, or the copies
// would differ from the key they stand for.
PasswordDerivedKey copyOfKey(const PasswordDerivedKey& key) {
    PasswordDerivedKey copy;
    copy.salt = key.salt;
    copy.opsLimit = key.opsLimit;
    copy.memLimit = key.memLimit;
    copy.boxKey = SecretBuffer::copyOf(key.boxKey.view());
    copy.authKey = SecretBuffer::copyOf(key.authKey.view());
    return copy;
}

// What opening gave: the clear bytes and padding, the kept key, the report or the exception.
std::string keptOpenOutcome(const std::function<PasswordDecryptedBytes(PasswordDerivedKey&)>& open,
                            const PasswordDerivedKey& kept) {
    // The callback may replace its key, so it gets a copy: two calls given the same kept key start
    // alike, and their outcomes can be compared as strings.
    PasswordDerivedKey key = copyOfKey(kept);
    try {
        const PasswordDecryptedBytes opened = open(key);
        std::string out = opened.isSuccess ? "opened:" + std::string(opened.bytes()) : "refused";
        // The 8 is the padding that each caller asks for. The buffer has to reach that far behind
        // the clear text before those bytes may be read, so the size is checked first.
        if (opened.isSuccess && opened.buffer.size() < opened.offset + opened.size + 8) {
            out += " short";
        } else if (opened.isSuccess) {
            const std::string_view after(opened.bytes().data() + opened.size, 8);
            // The length is given because a string_view made from the literal alone would stop at
            // the first zero and be empty.
            out += after == std::string_view("\0\0\0\0\0\0\0\0", 8) ? " padded" : " not padded";
        }
        if (opened.keptKeyReplaced) out += " replaced:" + key.salt.toBase64().toStdString();
        if (opened.toReport) {
            try {
                // toReport holds an exception that was returned and not thrown; throwing it here
                // gives access to its message.
                std::rethrow_exception(opened.toReport);
            } catch (const std::exception& e) {
                out += std::string(" report:") + e.what();
            }
        }
        return out;
    } catch (const std::exception& e) {
        // The exception is caught by reference to a polymorphic base, so this names the type
        // really thrown. The spelling depends on the compiler, which doesn't matter when two
        // outcomes of one program are compared.
        return std::string("thrown:") + typeid(e).name();
    }
}

}  // namespace

// The text itself opens exactly as its UTF-8 bytes do: well-formed texts of
// every padding, trailing fields, and malformed boxes, salts and field counts
// (non-ASCII characters included, which the bytes see as several bytes).
TEST_F(PasswordEncryption, TextsOpenAsTheirUtf8Bytes) {
    const QByteArray password = "pw";
    const PasswordDerivedKey kept = keptPasswordKey(password);
    const QString own = TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView("{\"a\":1}"), kept, true);
    const QString box = own.split(u'-')[8];
    std::vector<QString> texts;
    // With the 16-byte tag these make boxes of 16, 17, 18, 19 and 21 bytes, which end in two, one,
    // no, two and no padding characters.
    for (const char* message : {"", "x", "xy", "xyz", "\xC3\xA9t\xC3\xA9"})
        texts.push_back(TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView(message), kept, true));
    texts.push_back(own + "-more-fields");
    texts.push_back(withFlippedByte(own, 8));
    // The box has 32 characters. With the last one replaced the text keeps its length, but the new
    // character takes two bytes and the UTF-8 form has 33.
    texts.push_back(withField(own, 8, box.left(box.size() - 1) + QChar(0xE9)));
    // Now the reverse: 31 characters but 32 bytes, so a check for a multiple of four would pass
    // for the bytes and fail for the text. Both must still end alike.
    texts.push_back(withField(own, 8, box.left(box.size() - 2) + QChar(0xE9)));
    texts.push_back(withField(own, 8, QChar(0x20AC) + box.mid(1)));
    texts.push_back(withField(own, 8, box.left(8) + "=" + box.mid(9)));
    texts.push_back(withField(own, 8, box.left(box.size() - 1)));
    texts.push_back(withField(own, 8, ""));
    // 20 characters plus two of two bytes each make 22 characters but 24 bytes, the length of a
    // valid salt field.
    texts.push_back(withField(own, 4, own.split(u'-')[4].left(20) + QChar(0xE9) + QChar(0xE9)));
    texts.push_back(withField(own, 5, QString(QChar(0xD800))));
    texts.push_back(own.left(own.lastIndexOf(u'-')));
    texts.push_back(QStringLiteral("formatP003"));
    texts.push_back(QStringLiteral("formatP004-") + own.mid(11));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(80).toStdString());
        const QByteArray bytes = text.toUtf8();
        const SecretBuffer secret = SecretBuffer::copyOf(password);
        EXPECT_EQ(keptOpenOutcome(
                      [&](PasswordDerivedKey& key) {
                          return TessarynCryptographyV2::decryptTextWithPassword(text, secret, 8, key);
                      },
                      kept),
                  keptOpenOutcome(
                      [&](PasswordDerivedKey& key) {
                          return TessarynCryptographyV2::decryptBytesWithPassword(bytes, secret, 8, key);
                      },
                      kept));
    }
    // The loop only compares the two forms with each other, and they could fail alike. This fixes
    // one outcome in full.
    EXPECT_EQ(keptOpenOutcome(
                  [&](PasswordDerivedKey& key) {
                      return TessarynCryptographyV2::decryptTextWithPassword(own, SecretBuffer::copyOf(password), 8,
                                                                             key);
                  },
                  kept),
              "opened:{\"a\":1} padded");
}

// A box large enough to be decoded in another thread while the key is derived
// opens, and fails, exactly as a small one does: from the text's bytes and from
// the text itself, the failure of a malformed box reported before the derivation's.
TEST_F(PasswordEncryption, LargeBoxesDecodedAlongsideTheDerivationOpenAndFailAsSmallOnes) {
    const QByteArray password = "Master-Password-1";
    const PasswordDerivedKey key = keptPasswordKey(password);
    std::string message(400'000, 'x');
    for (std::size_t i = 0; i < message.size(); i += 7) message[i] = static_cast<char>('a' + i % 26);
    const QString good = TessarynCryptographyV2::encryptWithDerivedKey(
        QByteArrayView(message.data(), static_cast<qsizetype>(message.size())), key, false);
    const QString box = good.split(u'-')[8];
    // The 400,016 bytes of box make 533,356 characters, well over the 262,144 required here.
    ASSERT_GT(box.size(), 256 * 1024);
    const std::string salt = key.salt.toBase64().toStdString();
    struct Case {
        const char* name;
        QString text;
        QByteArray password;
        std::string expected;
    };
    // Only the row that opens has a replaced key in its outcome. The malformed boxes give a
    // refusal with a report, while the well-formed ones that don't authenticate give a plain one.
    const Case cases[] = {
        {"opens", good, password, "opened:" + message + " padded replaced:" + salt},
        {"wrong password", good, "Master-Password-2", "refused"},
        {"altered box", withFlippedByte(good, 8), password, "refused"},
        {"a bad digit near the end", withField(good, 8, box.left(box.size() - 9) + "*" + box.right(8)), password,
         "refused report:box is not valid base64"},
        {"cut short", withField(good, 8, box.left(box.size() - 1)), password, "refused report:box is not valid base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.text.toUtf8();
        const SecretBuffer secret = SecretBuffer::copyOf(c.password);
        // An empty key matches no salt, so opening has to derive. With a fitting key there would
        // be no derivation to decode alongside.
        const PasswordDerivedKey none;
        EXPECT_EQ(keptOpenOutcome(
                      [&](PasswordDerivedKey& kept) {
                          return TessarynCryptographyV2::decryptBytesWithPassword(bytes, secret, 8, kept);
                      },
                      none),
                  c.expected);
        EXPECT_EQ(keptOpenOutcome(
                      [&](PasswordDerivedKey& kept) {
                          return TessarynCryptographyV2::decryptTextWithPassword(c.text, secret, 8, kept);
                      },
                      none),
                  c.expected);
    }
}

// A large box opened under the kept key is decoded by several threads, each
// over its own digits, and written by several: the text is the standard
// encoding, and a malformed digit or a padding anywhere but at the end is
// refused as in a small box, whichever range it falls in.
TEST_F(PasswordEncryption, LargeBoxesUnderTheKeptKeyEncodeAndDecodeInRanges) {
    const QByteArray password = "Master-Password-1";
    const PasswordDerivedKey key = keptPasswordKey(password);
    // Over a MiB of box: encoded and decoded in ranges.
    for (const std::size_t size : {std::size_t{1'100'000}, std::size_t{1'100'001}, std::size_t{1'100'002}}) {
        SCOPED_TRACE(size);
        std::string message(size, 'x');
        for (std::size_t i = 0; i < message.size(); i += 5) message[i] = static_cast<char>('a' + i % 26);
        const QString good = TessarynCryptographyV2::encryptWithDerivedKey(
            QByteArrayView(message.data(), static_cast<qsizetype>(message.size())), key, false);
        const QString box = good.split(u'-')[8];
        // Decoding and encoding again with Qt gives back the same characters only if the box was
        // standard base64 with the right padding.
        EXPECT_EQ(box.toLatin1(), QByteArray::fromBase64(box.toLatin1()).toBase64());
        const qsizetype middle = box.size() / 2 / 4 * 4;
        // Where the first range of digits ends: ranges are whole blocks of 4,096 groups of four.
        const qsizetype blocks = (box.size() / 4 + 4095) / 4096;
        const qsizetype ranges = ParallelRanges::rangeCount(4);
        // Mirrors how the digits are shared out among the ranges, so it must change along with
        // that. For the first size, 366,672 groups make 90 blocks; with 4 ranges the first takes
        // (90 + 3) / 4 = 23 of them and ends at character 23 * 4096 * 4 = 376,832. A single range
        // has no such border, so middle is used.
        const qsizetype rangeEnd = ranges < 2 ? middle : (blocks + ranges - 1) / ranges * 4096 * 4;
        // Padding at the very end of the box could be valid, so the border has to lie before it.
        ASSERT_LT(rangeEnd, box.size());
        const QString bad = QStringLiteral("refused report:box is not valid base64");
        struct Case {
            const char* name;
            QString text;
            std::string expected;
        };
        // AA== is a correct group by itself, so only its place makes it wrong: a range that took
        // its own end for the end of the box would accept it. Between them the rows put a fault in
        // the first digit, in the middle, on the border between ranges and at the end.
        const Case cases[] = {
            {"opens", good, "opened:" + message + " padded"},
            {"altered box", withFlippedByte(good, 8), "refused"},
            {"a bad digit first", withField(good, 8, "*" + box.mid(1)), bad.toStdString()},
            {"a bad digit in the middle", withField(good, 8, box.left(middle + 1) + "*" + box.mid(middle + 2)),
             bad.toStdString()},
            {"a character beyond ASCII in the middle",
             withField(good, 8, box.left(middle) + QChar(0x00C9) + box.mid(middle + 1)), bad.toStdString()},
            {"padding in the middle", withField(good, 8, box.left(middle) + "AA==" + box.mid(middle + 4)),
             bad.toStdString()},
            {"padding ending the first range", withField(good, 8, box.left(rangeEnd - 4) + "AA==" + box.mid(rangeEnd)),
             bad.toStdString()},
            {"cut short", withField(good, 8, box.left(box.size() - 1)), bad.toStdString()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The malformed texts once; each size (its last group padded or not) opens.
            if (size != 1'100'000 && std::string_view(c.name) != "opens") continue;
            // The key passed on is the one the text was written with, so no expected outcome
            // mentions a replaced key.
            const SecretBuffer secret = SecretBuffer::copyOf(password);
            EXPECT_EQ(keptOpenOutcome(
                          [&](PasswordDerivedKey& kept) {
                              return TessarynCryptographyV2::decryptTextWithPassword(c.text, secret, 8, kept);
                          },
                          key),
                      c.expected);
            // Its UTF-8 bytes (the character beyond ASCII as two bytes, refused alike).
            EXPECT_EQ(keptOpenOutcome(
                          [&](PasswordDerivedKey& kept) {
                              return TessarynCryptographyV2::decryptBytesWithPassword(c.text.toUtf8(), secret, 8, kept);
                          },
                          key),
                      c.expected);
        }
    }
}
