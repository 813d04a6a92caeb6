#include "business_logic/services/RemoveSuffixFromVersion.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(RemoveSuffixFromVersionTest, KeepsTheLeadingThreeNumbers) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("2.3.1+245"), QStringLiteral("2.3.1")},
        {QStringLiteral("7.5.2-beta"), QStringLiteral("7.5.2")},
        {QStringLiteral("10.20.30.40"), QStringLiteral("10.20.30")},
        {QStringLiteral("1.2.3"), QStringLiteral("1.2.3")},
        {QStringLiteral("v1.2.3"), QString()},
        {QStringLiteral(" 1.2.3"), QString()},
        {QStringLiteral("1.2"), QString()},
        {QStringLiteral("1..2.3"), QString()},
        {QString(), QString()},
        // Digits of other scripts are not version numbers.
        {QStringLiteral("\u0661.\u0662.\u0663"), QString()},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(removeSuffixFromVersion(version), expected) << version.toStdString();
    }
}
