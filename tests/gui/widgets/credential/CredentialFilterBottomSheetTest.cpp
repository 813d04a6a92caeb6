// The filters dialog against the real filter: the boxes read back after
// every change, Reset only while filtering, the counts and the help text.

#include "gui/widgets/credential/CredentialFilterBottomSheet.h"

#include "CredentialWidgetsFixture.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/password_strength/Strength.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace searchtest;
using namespace credentialwidgetstest;

namespace {

using Row = CredentialFilters::Row;

// Builds an account directly under the root "0_0". The identifier doubles as the name, because
// only the password matters here: the strength counts in the dialog's labels are worked out from
// it.
InternetAccountStatePtr rated(const QString& id, const QString& password) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.parentID = "0_0";
    fields.password = password;
    return std::make_shared<const InternetAccountState>(fields);
}

// Each test calls open() once and works on the dialog it returns. The fixture keeps the started
// call, so a test can read from its done flag whether the sheet is still open or has been closed.
class CredentialFiltersTest : public CredentialWidgetsTest {
protected:
    // The call must be stored before the top of the navigator is read, since showing the sheet is
    // what puts the dialog there. Tests check the result against null before using it.
    CredentialFilters* open() {
        started = std::make_unique<Started<void>>(showCredentialFilterBottomSheet(*navigator));
        return top<CredentialFilters>();
    }
    // Turns all the boxes into one string, one character per row in enum order, so a single
    // comparison also catches a box that changed as a side effect. "000000100111" means that rows
    // 6, 9, 10 and 11 are ticked: codes, folders, names and urls.
    QString checked(CredentialFilters& dialog) {
        QString flags;
        for (int row = 0; row < Row::rowCount; ++row) flags.append(dialog.checkBox(Row(row))->isChecked() ? '1' : '0');
        return flags;
    }
    std::unique_ptr<Started<void>> started;
};

TEST_F(CredentialFiltersTest, EveryChangeIsReadBackIntoAllTheBoxes) {
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Rows: root, unshared, shared, accounts, weak, very weak, codes, logins, notes, folders, names, urls.
    EXPECT_EQ(checked(*dialog), "000000000111");
    struct Step {
        Row row;
        const char* after;
    };
    // The steps build on each other: each click starts from the boxes the previous step left, so
    // their order can't be changed without working out the strings again. For example, ticking the
    // unshared items turns "001000000111" into "010000000111", because it also clears the shared
    // items.
    const Step steps[] = {
        {Row::showSecureCodes, "000000100111"},
        {Row::showWeakPasswords, "000110000111"},   // accounts ticked, codes unticked
        {Row::showVeryWeakPasswords, "000111000111"},
        {Row::showInternetAccounts, "000000000111"},  // unticked: the strengths go too
        {Row::showSharedItems, "001000000111"},
        {Row::showUnsharedItems, "010000000111"},
        {Row::searchInLogins, "010000010111"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.after);
        dialog->checkBox(step.row)->click();
        // Every box is compared, not only the clicked one, since one click may move several:
        // ticking the weak passwords also ticks the accounts and clears the codes.
        EXPECT_EQ(checked(*dialog), step.after);
    }
    // The boxes alone could agree with each other while the filter lagged behind, so the end state
    // is read from the filter itself too.
    EXPECT_TRUE(credentialFilterState().value()->showUnsharedItems);
    EXPECT_TRUE(credentialFilterState().value()->searchInLogins);
}

TEST_F(CredentialFiltersTest, ResetIsShownOnlyWhileFilteringAndOkCloses) {
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->resetButton()->isVisible());
    dialog->checkBox(Row::searchInLogins)->click();
    EXPECT_TRUE(dialog->resetButton()->isVisible());
    EXPECT_EQ(dialog->resetButton()->text(), "RESET");
    dialog->resetButton()->click();
    // Reset has to clear the shared filter and not just the boxes. It leaves the sheet open, which
    // is why done is still false until OK is clicked.
    EXPECT_FALSE(credentialFilterState().value()->hasFilters());
    EXPECT_FALSE(dialog->checkBox(Row::searchInLogins)->isChecked());
    EXPECT_FALSE(dialog->resetButton()->isVisible());
    EXPECT_FALSE(started->done);
    dialog->okButton()->click();
    // The call finishes through the event loop, so pending events must run before done and the top
    // of the navigator are read.
    testsupport::drainEvents();
    EXPECT_TRUE(started->done);
    EXPECT_EQ(navigator->top(), host);
}

TEST_F(CredentialFiltersTest, EscapeClosesIt) {
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The key goes to a check box inside the sheet rather than to the sheet itself, so this also
    // proves that a child with the focus lets Escape through.
    QTest::keyClick(dialog->checkBox(Row::searchInNotes), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_TRUE(started->done);
}

TEST_F(CredentialFiltersTest, CountsFollowTheAccountsAndTheHelpUsesMail) {
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // With no account published, both counts start at zero. The very weak label has two spaces
    // before its count, and the comparison is exact.
    EXPECT_EQ(dialog->checkBox(Row::showWeakPasswords)->text(), "... having a weak password (0)");
    EXPECT_EQ(dialog->checkBox(Row::showVeryWeakPasswords)->text(), "... having a very weak password  (0)");
    // Published while the sheet is already open, so the labels have to follow the vault and not
    // just show the counts they had when they were built.
    publish(VaultContent{.accounts = {rated("2_1", "a"), rated("2_2", "b"), rated("2_3", "Correct-Horse-Battery-Staple-42!")}});
    testsupport::drainEvents();
    // The expected numbers come from the application's own counter, so the test doesn't fix how
    // each of the three passwords is rated.
    const int64_t red = UseAccountCount(AggStrength::red).count();
    const int64_t orange = UseAccountCount(AggStrength::orange).count();
    // Without this check the label comparisons below could pass with both counts still at zero,
    // which would prove nothing about the update.
    EXPECT_GT(red + orange, 0);
    EXPECT_EQ(dialog->checkBox(Row::showWeakPasswords)->text(), QStringLiteral("... having a weak password (%1)").arg(orange));
    EXPECT_EQ(dialog->checkBox(Row::showVeryWeakPasswords)->text(),
              QStringLiteral("... having a very weak password  (%1)").arg(red));
    EXPECT_EQ(dialog->helpLabel()->text(),
              QString::fromUtf8("Use / in the search to search a certain tree structure.\nFor example, "
                                "‘/folder/subfolder/mail’ searches for accounts or folders matching ‘mail’ that are "
                                "direct children of a folder matching ‘subfolder’, itself a direct child of a folder "
                                "matching ‘folder’ at the root."));
}

TEST_F(CredentialFiltersTest, FrenchTexts) {
    // Switched before open(), so the dialog's texts are built in French from the start.
    guitest::ScopedLanguage french(AppLanguage::french);
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->headingLabel()->text(), QString::fromUtf8("Recherche avancée & filtres"));
    EXPECT_EQ(dialog->checkBox(Row::showVeryWeakPasswords)->text(),
              QString::fromUtf8("... ayant un mot de passe très faible (0)"));
    EXPECT_EQ(dialog->helpLabel()->text(),
              QString::fromUtf8("Utilisez / dans la recherche pour chercher une certaine arborescence.\nPar exemple, "
                                "'/dossier/sous-dossier/mail' recherche les comptes ou dossiers correspondants à 'mail' "
                                "et qui sont directement enfants d'un dossier correspondant à 'sous-dossier' lui-même "
                                "enfant direct d'un dossier correspondant à 'dossier' à la racine."));
    EXPECT_EQ(dialog->resetButton()->text(), QString::fromUtf8("RÉINITIALISER"));
}

}  // namespace
