// The selection rules of the Pro access screen and the count texts, apart
// from any widget: tables of recipients and selections.

#include "gui/pages/vault/shared_vault/SharedVaultRecipientRules.h"

#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace recipient_rules_test {

// Runs plain functions over tables of cases and compares the answers with the expected values in
// each row. One table reads a number out of a vault id, and another derives the user's rights from
// a recipient list, with kMe as the user's address. lastUnselectedOwner and toggleRecipientSelect
// work as a pair: the first looks at the selection as it stands, and its answer lets the second
// refuse a change. The last table compares singular and plural texts.
const QString kMe = QStringLiteral("me@bank.example");

ProSharedVaultRecipientWithEmail pro(int64_t id, const QString& email, AccessLevel level) { return {id, email, level}; }

TEST(SharedVaultRecipientRules, ProSharedVaultIdIsTheDigitsAfterSvBeforeTheFirstSlash) {
    struct Case {
        QString id;
        std::optional<int64_t> expected;
    };
    // "sv" must open the id, and the digits run to the first slash or the end: "sv0012/3/4" gives
    // 12, its leading zeros dropped. A letter or sign among the digits, or no digits, gives
    // nullopt. So does the run of nines, which is too large for int64_t and must not wrap round.
    const std::vector<Case> cases = {
        {QStringLiteral("sv12/7"), 12},
        {QStringLiteral("sv12/0_0"), 12},
        {QStringLiteral("sv7"), 7},
        {QStringLiteral("sv0012/3/4"), 12},
        {QStringLiteral("12sv/7"), std::nullopt},
        {QStringLiteral("xsv12/7"), std::nullopt},
        {QStringLiteral("sv/7"), std::nullopt},
        {QStringLiteral("sv1a/7"), std::nullopt},
        {QStringLiteral("sv-3/7"), std::nullopt},
        {QStringLiteral("3_17/1_3_5"), std::nullopt},
        {QStringLiteral("sv99999999999999999999/1"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(proSharedVaultIdOf(c.id), c.expected) << c.id.toStdString();
}

TEST(SharedVaultRecipientRules, TheUsersStandingComesFromTheRowWithTheUsersAddress) {
    struct Case {
        const char* name;
        std::vector<ProSharedVaultRecipientWithEmail> recipients;
        QString myEmail;
        int64_t myId;
        bool amOwner;
        bool onlyOwner;
        std::vector<bool> editable;  // per recipient
    };
    const std::vector<Case> cases = {
        {"only owner", {pro(1, kMe, OwnerAccess), pro(2, QStringLiteral("a@x"), ReaderAccess)}, kMe, 1, true, true,
         {false, true}},
        {"two owners", {pro(1, kMe, OwnerAccess), pro(2, QStringLiteral("a@x"), OwnerAccess)}, kMe, 1, true, false,
         {true, true}},
        {"an editor", {pro(1, QStringLiteral("a@x"), OwnerAccess), pro(2, kMe, EditorAccess)}, kMe, 2, false, false,
         {false, false}},
        {"other case and spaces", {pro(5, QStringLiteral(" ME@Bank.Example "), OwnerAccess)}, kMe, 5, true, true,
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProRecipientRules rules = ProRecipientRules::of(c.recipients, c.myEmail);
        EXPECT_EQ(rules.myRecipientId, c.myId);
        EXPECT_EQ(rules.amOwner, c.amOwner);
        EXPECT_EQ(rules.onlyOwner, c.onlyOwner);
        // editable is read by the recipient's index, so it needs one entry per recipient.
        for (size_t i = 0; i < c.recipients.size(); ++i) EXPECT_EQ(rules.isEditable(c.recipients[i]), c.editable[i]) << i;
    }
    // Without a row for the user there is no standing to derive, so the call throws instead of
    // assuming one. An empty list is the same case.
    EXPECT_THROW(ProRecipientRules::of({pro(1, QStringLiteral("a@x"), OwnerAccess)}, kMe), RecipientListBuildError);
    EXPECT_THROW(ProRecipientRules::of({}, kMe), RecipientListBuildError);
}

TEST(SharedVaultRecipientRules, TheLastUnselectedOwnerCannotBeSelected) {
    const std::vector<ProSharedVaultRecipientWithEmail> recipients{
        pro(1, kMe, OwnerAccess), pro(2, QStringLiteral("b@x"), OwnerAccess), pro(3, QStringLiteral("c@x"), OwnerAccess),
        pro(4, QStringLiteral("d@x"), ReaderAccess)};
    struct Case {
        const char* name;
        QSet<int64_t> selection;
        int64_t id;
        bool willBeSelected;
        std::optional<int64_t> last;
        SelectToggleOutcome outcome;
        QSet<int64_t> after;
    };
    // With {1, 2} selected, owner 3 is the last one outside, so selecting 3 is refused while
    // reader 4 may still join. With {1}, owners 2 and 3 remain and no last owner is named. Id 99
    // matches no recipient and changes nothing: what counts is which owners are outside the
    // selection, not its size.
    const std::vector<Case> cases = {
        {"none selected", {}, 1, true, std::nullopt, SelectToggleOutcome::changed, {1}},
        {"one owner left", {1, 2}, 3, true, 3, SelectToggleOutcome::refusedLastOwner, {1, 2}},
        {"a reader with one owner left", {1, 2}, 4, true, 3, SelectToggleOutcome::changed, {1, 2, 4}},
        {"unselecting", {1, 2}, 2, false, 3, SelectToggleOutcome::changed, {1}},
        {"selected again", {1}, 1, true, std::nullopt, SelectToggleOutcome::unchanged, {1}},
        {"unselecting what is not", {1}, 4, false, std::nullopt, SelectToggleOutcome::unchanged, {1}},
        {"stale ids do not count", {1, 2, 99}, 3, true, 3, SelectToggleOutcome::refusedLastOwner, {1, 2, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toggle edits the set in place, so it works on a copy of the case's selection. The
        // last owner is taken before the toggle, from the same state.
        QSet<int64_t> selection = c.selection;
        const std::optional<int64_t> last = lastUnselectedOwner(recipients, selection);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(toggleRecipientSelect(selection, c.id, c.willBeSelected, last), c.outcome);
        EXPECT_EQ(selection, c.after);
    }
}

TEST(SharedVaultRecipientRules, CountTextsInBothLanguages) {
    struct Case {
        AppLanguage language;
        int count;
        QString edit;
        QString target;
        QString add;
    };
    // For a count of one, the target text drops the number, "this recipient" against "these 3
    // recipients", while the two labels keep it.
    const std::vector<Case> cases = {
        {AppLanguage::english, 1, QStringLiteral("Edit 1 recipient"), QStringLiteral("this recipient"),
         QStringLiteral("Add 1 user")},
        {AppLanguage::english, 3, QStringLiteral("Edit 3 recipients"), QStringLiteral("these 3 recipients"),
         QStringLiteral("Add 3 users")},
        {AppLanguage::french, 1, QStringLiteral("Modifier 1 destinataire"), QStringLiteral("ce destinataire"),
         QStringLiteral("Ajouter 1 utilisateur")},
        {AppLanguage::french, 3, QStringLiteral("Modifier 3 destinataires"), QStringLiteral("ces 3 destinataires"),
         QStringLiteral("Ajouter 3 utilisateurs")},
    };
    for (const Case& c : cases) {
        guitest::ScopedLanguage language(c.language);
        EXPECT_EQ(SharedVaultRecipientTexts::editRecipientsLabel(c.count), c.edit);
        EXPECT_EQ(SharedVaultRecipientTexts::accessLevelTarget(c.count), c.target);
        EXPECT_EQ(SharedVaultRecipientTexts::addUsersLabel(c.count), c.add);
    }
}

}  // namespace recipient_rules_test
