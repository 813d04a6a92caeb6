/*
 * Checks how an access level is read from its stored name and which rights follow from it. Both
 * tests walk a table of cases, and the second feeds a level's own text back into the reader, so
 * the two directions have to agree. Text that doesn't match a name exactly, or no text, gives the
 * level without rights.
 */
#include "business_logic/external_models/access_level/AccessLevel.h"

#include <gtest/gtest.h>

TEST(AccessLevel, FromNameIsExact) {
    struct Case {
        std::optional<QString> name;
        AccessLevel expected;
    };
    const Case cases[] = {
        {QStringLiteral("owner"), OwnerAccess},   {QStringLiteral("editor"), EditorAccess},
        {QStringLiteral("reader"), ReaderAccess}, {QStringLiteral("blind"), BlindAccess},
        {QString(), BlindAccess},                 {std::nullopt, BlindAccess},
        {QStringLiteral("READER"), BlindAccess},  {QStringLiteral("Owner"), BlindAccess},
        {QStringLiteral(" owner"), BlindAccess},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessLevel::fromName(c.name), c.expected) << c.name.value_or("<absent>").toStdString();
}

TEST(AccessLevel, NamesRightsEqualityAndHash) {
    struct Case {
        AccessLevel level;
        const char* name;
        bool see;
        bool update;
    };
    const Case cases[] = {
        {OwnerAccess, "owner", true, true},
        {EditorAccess, "editor", true, true},
        {ReaderAccess, "reader", true, false},
        {BlindAccess, "blind", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.level.toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(AccessLevel::fromName(c.level.toString()), c.level);
        EXPECT_EQ(c.level.canSeeSecrets(), c.see) << c.name;
        EXPECT_EQ(c.level.canUpdateSecrets(), c.update) << c.name;
        // Ties the hash to the name text, so changing a name also changes the hash.
        EXPECT_EQ(std::hash<AccessLevel>{}(c.level), qHash(QString::fromUtf8(c.name)));
        // Comparing row addresses makes a level equal to itself and unequal to the other three.
        for (const auto& other : cases) EXPECT_EQ(c.level == other.level, &c == &other);
    }
}
