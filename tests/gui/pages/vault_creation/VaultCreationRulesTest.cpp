// The vault name rule against a fake vault list, and the transfer code's
// format, in both languages.

#include "gui/pages/vault_creation/VaultCreationRules.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <gtest/gtest.h>

namespace {

// Checks the vault name rule and the transfer code rule by table: each case pairs an input with
// the exact message expected, and an empty optional means the input is accepted. The name rule
// learns the taken names from the registered story interface, so that test registers a fake first,
// while the code rule needs none. A scoped language guard then has the same calls answer in
// French.
TEST(VaultCreationRules, VaultNames) {
    // A personal vault "Home"; the Pro vault "Acme" is not among the personal names.
    auto stories = std::make_shared<RecordingVaultCreationStories>();
    stories->personalNames = {QStringLiteral("Home")};
    ScopedStoryInterface<VaultCreationStories> registration(stories);
    struct Case {
        std::optional<QString> name;
        std::optional<QString> error;
    };
    // The comparison is exact: "home" passes beside "Home", and two spaces count as a name because
    // nothing is trimmed. A missing name and an empty one get the same message.
    const std::vector<Case> cases = {
        {std::nullopt, QStringLiteral("This field is required")},
        {QString(), QStringLiteral("This field is required")},
        {QStringLiteral("Home"), QStringLiteral("Name \"Home\" is already used.")},
        {QStringLiteral("home"), std::nullopt},
        {QStringLiteral("Acme"), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(VaultCreationRules::vaultNameError(c.name), c.error);
    }
    guitest::ScopedLanguage french(AppLanguage::french);
    EXPECT_EQ(VaultCreationRules::vaultNameError(QStringLiteral("Home")),
              std::optional<QString>(QStringLiteral("Le nom \"Home\" est déjà utilisé.")));
}

TEST(VaultCreationRules, TransferCodes) {
    struct Case {
        QString code;
        std::optional<QString> english;
        std::optional<QString> french;
    };
    const std::optional<QString> none;
    // A valid code is three groups of eight joined by hyphens, so two groups, or a first group of
    // seven, are a format error. The middle group of the last row takes ten UTF-16 units for its
    // eight letters, so counting QChars would refuse it.
    const std::vector<Case> cases = {
        {"", QStringLiteral("This field is required"), QStringLiteral("Ce champ est requis")},
        {"AB12CD34-EF56GH78-IJ90KL12", none, none},
        {"AB12CD34-EF56GH78", QStringLiteral("Wrong format"), QStringLiteral("Format incorrect")},
        {"AB12CD3-EF56GH78-IJ90KL12", QStringLiteral("Wrong format"), QStringLiteral("Format incorrect")},
        // Eight letters each, two of them written as a letter and a combining accent.
        {QStringLiteral("ÉCOLIERS-e\u0301te\u0301s1234-AB12CD34"), none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(VaultCreationRules::transferCodeError(c.code), c.english);
        // The guard ends with the loop body, so the next case starts in English again.
        guitest::ScopedLanguage french(AppLanguage::french);
        EXPECT_EQ(VaultCreationRules::transferCodeError(c.code), c.french);
    }
}

}  // namespace
