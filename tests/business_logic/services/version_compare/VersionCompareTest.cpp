/*
 * Pins down how a version text becomes one 64-bit number and how versions are compared through it.
 * The number is major * 100000 + minor * 1000 + patch, so 7.4.10 gives 700000 + 4000 + 10 =
 * 704010. The orderings and the range test follow from that arithmetic, and a text that cannot be
 * converted raises an exception instead of getting a default.
 */
#include "business_logic/services/version_compare/VersionCompare.h"

#include <gtest/gtest.h>

namespace {

struct VersionOrderCase {
    const char* a;
    const char* b;
    bool lower;  // a < b
    bool equal;  // same extended number
};

TEST(VersionCompareTest, VersionsCompareByTheirExtendedNumber) {
    // 7.10.0 gives 710000 and 7.9.99 gives 709099, whereas a comparison as text would put "7.10.0"
    // first. 1.100.0 gives 100000 + 100000 = 200000, the same as 2.0.0.
    const VersionOrderCase cases[] = {
        {"7.4.10", "7.5.0", true, false},
        {"7.10.0", "7.9.99", false, false},
        {"7.5.0", "7.5.0", false, true},
        // Missing parts count as 0, further parts are ignored.
        {"7", "7.0.0", false, true},
        {"7.5", "7.5.0", false, true},
        {"7.5.0.9", "7.5.0", false, true},
        // Minor 100 overflows into the major: the arithmetic, not the text, decides.
        {"1.100.0", "2.0.0", false, true},
        {"0.0.0", "0.0.1", true, false},
    };
    for (const VersionOrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromLatin1(c.a);
        const QString b = QString::fromLatin1(c.b);
        EXPECT_EQ(isVersionLowerThan(a, b), c.lower);
        EXPECT_EQ(isVersionGreaterOrEqual(a, b), !c.lower);
        EXPECT_EQ(isVersionLowerOrEqual(a, b), c.lower || c.equal);
    }
    EXPECT_EQ(versionExtendedNumber(QStringLiteral("7.4.10")), 704010);
}

TEST(VersionCompareTest, BetweenIncludesBothBounds) {
    const QString min = QStringLiteral("7.3.0");
    const QString max = QStringLiteral("7.5.2");
    EXPECT_TRUE(isVersionBetweenVersions(min, max, QStringLiteral("7.3.0")));
    EXPECT_TRUE(isVersionBetweenVersions(min, max, QStringLiteral("7.5.2")));
    // 7.4.99 is 704099, between 703000 and 705002, although its last part exceeds that of both
    // bounds. 7.2.999 is 702999, one below the lower bound.
    EXPECT_TRUE(isVersionBetweenVersions(min, max, QStringLiteral("7.4.99")));
    EXPECT_FALSE(isVersionBetweenVersions(min, max, QStringLiteral("7.2.999")));
    EXPECT_FALSE(isVersionBetweenVersions(min, max, QStringLiteral("7.5.3")));
}

TEST(VersionCompareTest, AnythingButDecimalPartsThatFitIsAFormatException) {
    // Leaving out trailing parts is allowed, but a part that is present and empty, as in "7..0" or
    // "7.5.", is not. The last entry is one more than INT64_MAX, which 92233720368547.75.807
    // reaches exactly.
    for (const char* text : {"", "v7.5.0", "7.a.0", "7.5.2-beta", "7..0", "7.5.", "-1.0.0", "+1.0.0", " 7.5.0",
                             "7.5.0x", "７.5.0",
                             // Too many digits for 64 bits, and a sum beyond them.
                             "99999999999999999999.0.0", "92233720368548.0.0", "92233720368547.75.808"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(versionExtendedNumber(QString::fromUtf8(text)), VersionFormatException);
        EXPECT_THROW(isVersionLowerThan(QStringLiteral("7.5.0"), QString::fromUtf8(text)), VersionFormatException);
    }
    // The largest number that fits still compares.
    EXPECT_EQ(versionExtendedNumber(QStringLiteral("92233720368547.75.807")), INT64_MAX);
}

}  // namespace
