/*
 * Checks that a decryption result shows in its log form whether a text is present, masked as ***,
 * or absent, written null, and that equality and hashing agree.
 */
#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <gtest/gtest.h>

TEST(DecryptionResult, FactoriesAndLogFormNeverShowTheText) {
    const DecryptionResult ok = DecryptionResult::success(QStringLiteral("clear secret"));
    EXPECT_TRUE(ok.isSuccess);
    EXPECT_EQ(ok.decryptedText, QStringLiteral("clear secret"));
    EXPECT_EQ(ok.toString(), QStringLiteral("DecryptionResult(isSuccess: true, decryptedText: ***)"));

    const DecryptionResult failed = DecryptionResult::error();
    EXPECT_FALSE(failed.isSuccess);
    EXPECT_FALSE(failed.decryptedText.has_value());
    EXPECT_EQ(failed.toString(), QStringLiteral("DecryptionResult(isSuccess: false, decryptedText: null)"));

    EXPECT_EQ(DecryptionResult::success(QString()), DecryptionResult::success(QString()));
    // An empty text still counts as a text, so this success must differ from an error, which holds
    // none.
    EXPECT_NE(DecryptionResult::success(QString()), DecryptionResult::error());
    EXPECT_EQ(qHash(DecryptionResult::success(QStringLiteral("a"))), qHash(DecryptionResult::success(QStringLiteral("a"))));
    // Hashes may collide in general; this pins that these two values do not.
    EXPECT_NE(qHash(DecryptionResult::success(QString())), qHash(DecryptionResult::error()));
    // A false flag may come with a text (compatibility format): the log form still hides it.
    EXPECT_FALSE((DecryptionResult{false, QStringLiteral("MARKER")}).toString().contains("MARKER"));
}
