/*
 * Checks the two-part text of a personal vault file: encrypted content, one line feed, encrypted
 * password backup. The first test writes a file and reads it back; the second runs a table of
 * texts through the reader and expects either both parts or a StateError.
 */
#include "business_logic/external_models/perso_data_file/PersoDataFileContent.h"

#include "business_logic/services/foundation/StateError.h"

#include <gtest/gtest.h>

TEST(PersoDataFileContent, FileTextHasTwoLinesWithoutFinalFeed) {
    const PersoDataFileContent file{"formatP003-c2FsdA==-bm9uY2U=-Y2lwaGVy", "formatK002-bm9uY2U=-Y2lwaGVy+/="};
    const QString text = file.toString();
    EXPECT_EQ(text, "formatP003-c2FsdA==-bm9uY2U=-Y2lwaGVy\nformatK002-bm9uY2U=-Y2lwaGVy+/=");
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(PersoDataFileContent::fromString(text), file);
    EXPECT_EQ(PersoDataFileContent::fromString(text).toString(), text);
}

TEST(PersoDataFileContent, SplitsAtTheOneLineFeed) {
    // Exactly one "\n" is required, and either part may be empty. A "\r" is ordinary text:
    // "a\r\nb\r" splits into "a\r" and "b\r", so writing it again gives the same text.
    struct Case {
        const char* text;
        bool ok;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"a\nb", true, "a", "b"},
        {"a\n", true, "a", ""},
        {"\nb", true, "", "b"},
        {"\n", true, "", ""},
        {"a\r\nb\r", true, "a\r", "b\r"},
        {"a", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        {"a\nb\n", false, nullptr, nullptr},
        {"a\n\nb", false, nullptr, nullptr},
        {"a\rb", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            const auto file = PersoDataFileContent::fromString(QString::fromUtf8(c.text));
            EXPECT_EQ(file.encryptedVaultContent, c.first);
            EXPECT_EQ(file.encryptedMasterPasswordBackup, c.second);
            EXPECT_EQ(file.toString(), c.text);
            continue;
        }
        // Catching by hand lets the test check the message as well as the type.
        try {
            PersoDataFileContent::fromString(QString::fromUtf8(c.text));
            ADD_FAILURE() << c.text;
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "Pattern matching error");
        }
    }
}
