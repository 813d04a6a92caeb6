/*
 * Checks the functions that take element ids apart and build them. An id with a slash belongs to a
 * shared vault: the part before the slash names the vault and the part after it the element
 * inside. The text functions accept odd forms without failing, while the numeric ones return no
 * value unless the number is written in plain decimal digits.
 */
#include "business_logic/external_models/element_id/ElementId.h"

#include <gtest/gtest.h>

using namespace elementid;

TEST(ElementId, OperationsOnEveryForm) {
    struct Case {
        const char* id;
        bool shared;
        const char* parent;
        const char* inner;
        const char* root;
    };
    // With several slashes the parent is the text before the first and the inner id the text after
    // the last, so a/b/c gives a and c. One "sv" is taken out of the parent wherever it stands:
    // svsv3 gives sv3, and 3sv4 gives 34. The root keeps the prefix untouched.
    const Case cases[] = {
        {"0_0", false, "0_0", "0_0", "0_0"},
        {"3_12", false, "3_12", "3_12", "0_0"},
        {"42", false, "42", "42", "0_0"},
        {"sv12/7", true, "12", "7", "sv12/0_0"},
        {"sv12/0_0", true, "12", "0_0", "sv12/0_0"},
        {"3_17/1_3_5", true, "3_17", "1_3_5", "3_17/0_0"},
        {"svsv3/1", true, "sv3", "1", "svsv3/0_0"},
        {"a/b/c", true, "a", "c", "a/0_0"},
        {"/5", true, "", "5", "/0_0"},
        {"x/", true, "x", "", "x/0_0"},
        {"", false, "", "", "0_0"},
        {"3sv4/1", true, "34", "1", "3sv4/0_0"},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(isShared(id), c.shared) << c.id;
        EXPECT_EQ(parentSharedVaultID(id), QString::fromUtf8(c.parent)) << c.id;
        EXPECT_EQ(elementIDInSharedVault(id), QString::fromUtf8(c.inner)) << c.id;
        EXPECT_EQ(vaultRoot(id), QString::fromUtf8(c.root)) << c.id;
    }
}

TEST(ElementId, StateIdMatchesTheSharedRoot) {
    EXPECT_EQ(stateID(12, "7"), "sv12/7");
    // An id built for a vault's root must equal the root derived from any element in it, or parent
    // links would not match.
    EXPECT_EQ(stateID(12, "0_0"), vaultRoot("sv12/7"));
    EXPECT_EQ(parentSharedVaultServerId(stateID(12, "7")), 12);
}

TEST(ElementId, NumbersAreReadOnlyFromWholeDecimalTexts) {
    struct Case {
        const char* id;
        std::optional<int64_t> serverId;
    };
    // Zero is a valid server id. A space, a hex form or a trailing letter gives no value, and so
    // does a number too large for 64 bits.
    const Case serverIds[] = {
        {"sv12/7", 12},        {"sv0/1", 0},           {"sv12x/7", std::nullopt}, {"sv/7", std::nullopt},
        {"sv 12/7", std::nullopt}, {"sv0x1F/7", std::nullopt}, {"3_17/1", std::nullopt},
        {"sv99999999999999999999/1", std::nullopt},
    };
    for (const auto& c : serverIds) EXPECT_EQ(parentSharedVaultServerId(QString::fromUtf8(c.id)), c.serverId) << c.id;

    EXPECT_EQ(numericParts("3_12"), (std::vector<int64_t>{3, 12}));
    EXPECT_EQ(numericParts("1_3_5"), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(numericParts("42"), (std::vector<int64_t>{42}));
    // One empty or non-decimal part rejects the whole id, so no partial list comes back.
    for (const char* bad : {"3_", "_3", "3__4", "3_1a", "", "3_ 4", "3_12/4"})
        EXPECT_FALSE(numericParts(QString::fromUtf8(bad))) << bad;
}
