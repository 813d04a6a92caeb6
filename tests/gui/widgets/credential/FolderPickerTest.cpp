// The folder picker page and its form field: greyed rows, the confirmed and
// refused picks, the search, Escape; the field's start, pick and cancel.

#include "gui/widgets/credential/FolderPicker.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/CredentialSelectionStories.h"

#include "CredentialWidgetsFixture.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SmallControls.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace searchtest;
using namespace credentialwidgetstest;

namespace {

// Banks holds Cards; Taxes and a folder whose name is markup.
VaultContent foldersVault() {
    // The root isn't listed here; the picker adds it, so these four folders make five rows.
    return VaultContent{.folders = {folder("1_1", "Banks"), folder("1_2", "Cards", "1_1"), folder("1_3", "Taxes"),
                                    folder("1_4", "<b>Bold</b>")}};
}

// Writes each row as name@depth with a trailing # when it can't be picked, so one list comparison
// checks order, nesting and greying: a greyed Cards inside Banks reads "Cards@2#".
QStringList rowsOf(const FolderPickerModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.displayNameAt(row) + '@' + QString::number(model.depthAt(row)) +
                    (model.isUsable(row) ? QString() : QStringLiteral("#")));
    return rows;
}

class FolderPickerTest : public CredentialWidgetsTest {
protected:
    void SetUp() override {
        CredentialWidgetsTest::SetUp();
        publish(foldersVault());
    }
    // Finds the row by id, so a test doesn't depend on the sorting. The click goes to the viewport
    // because that is the widget of a list view that receives the mouse and whose coordinates
    // visualRect uses.
    void clickRow(FolderPickerPage& page, const QString& id) {
        QListView* list = page.listView();
        const QRect rect = list->visualRect(page.model()->index(page.model()->rowOf(id)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        testsupport::drainEvents();
    }
};

TEST_F(FolderPickerTest, GreyedRowsIgnoreClicksAndEnterAndAConfirmedPickAnswersTheFolder) {
    // The stories refuse Banks and its sub-tree (and name a folder that is gone).
    selection.stories->unusable = {"1_1", "1_2", "9_9"};
    // Started after the unusable ids are set, since the page asks for them when it opens. The task
    // then stays suspended until the page is answered.
    Started<FolderForDisplayPtr> picking(showFolderPicker(*navigator));
    auto* page = top<FolderPickerPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel()->text(), "Pick a folder");
    // The root comes first at depth 0. The name with tags sorts before the letters, and Cards
    // follows its parent one level deeper. The unknown id 9_9 adds no row.
    EXPECT_EQ(rowsOf(*page->model()), (QStringList{"Root folder@0", "<b>Bold</b>@1", "Banks@1#", "Cards@2#", "Taxes@1"}));

    clickRow(*page, "1_2");
    EXPECT_EQ(navigator->top(), page);
    // The keyboard is a second way to pick, so it is checked apart from the mouse: the greyed row
    // is made current and Return must still do nothing.
    page->listView()->setFocus();
    page->listView()->setCurrentIndex(page->model()->index(page->model()->rowOf("1_1")));
    QTest::keyClick(page->listView(), Qt::Key_Return);
    // This lookup runs the pending events first, so a confirmation opened late would be found on
    // top and fail the test.
    EXPECT_EQ(top<Route>(), page);

    // A refused confirmation keeps the page.
    clickRow(*page, "1_3");
    auto* question = top<ConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(labelTexts(question).contains("Pick folder \"Taxes\"?"));
    question->cancelButton()->click();
    EXPECT_EQ(top<Route>(), page);
    // Refusing the question only closes the question; the picker's caller is still waiting.
    EXPECT_FALSE(picking.done);

    // Enter on a usable row, then OK.
    page->listView()->setCurrentIndex(page->model()->index(page->model()->rowOf("1_4")));
    QTest::keyClick(page->listView(), Qt::Key_Return);
    question = top<ConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    // The folder name appears with its tags, letter for letter.
    EXPECT_TRUE(labelTexts(question).contains("Pick folder \"<b>Bold</b>\"?"));
    question->confirmButton()->click();
    testsupport::drainEvents();
    // Checked before the result is read, because reading an empty optional is undefined.
    ASSERT_TRUE(picking.done);
    ASSERT_TRUE(*picking.result);
    EXPECT_EQ((*picking.result)->id(), "1_4");
}

TEST_F(FolderPickerTest, EscapeAndTheCloseButtonAnswerNone) {
    for (const bool escape : {true, false}) {
        Started<FolderForDisplayPtr> picking(showFolderPicker(*navigator));
        auto* page = top<FolderPickerPage>();
        ASSERT_NE(page, nullptr);
        if (escape) QTest::keyClick(page->listView(), Qt::Key_Escape);
        else page->closeButton()->click();
        testsupport::drainEvents();
        ASSERT_TRUE(picking.done);
        // No choice is a null folder inside a filled result, which differs from a task that hasn't
        // ended.
        EXPECT_EQ(*picking.result, nullptr);
        EXPECT_EQ(navigator->top(), host);
    }
}

TEST_F(FolderPickerTest, TheSearchNarrowsTheRowsKeepsTheRootLabelAndSurvivesTheClose) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        // The search text outlives the page, so without this the second language would start with
        // "card" left by the first.
        setFolderSearch(QString());
        auto page = std::make_unique<FolderPickerPage>(std::vector<CredentialElementStatePtr>{});
        // Set while the page exists, so the model has to follow a change and not only read the
        // text when it is built.
        setFolderSearch("card");
        const QString root = language == AppLanguage::french ? "Dossier racine" : "Root folder";
        // Banks doesn't match "card" but stays as the parent of Cards, which keeps its depth of 2.
        // Taxes and the bold folder drop out, and the root stays under its translated name.
        EXPECT_EQ(rowsOf(*page->model()), (QStringList{root + "@0", "Banks@1", "Cards@2"}));
        page.reset();
        // Opened again: the search text is still there.
        FolderPickerPage again{std::vector<CredentialElementStatePtr>{}};
        EXPECT_EQ(again.footer()->field()->text(), "card");
        EXPECT_EQ(again.model()->rowCount(), 3);
    }
}

TEST_F(FolderPickerTest, CtrlFGoesToTheSearchField) {
    Started<FolderForDisplayPtr> picking(showFolderPicker(*navigator));
    auto* page = top<FolderPickerPage>();
    ASSERT_NE(page, nullptr);
    // The focus is put on the list first; otherwise the field might already have it and the
    // shortcut would prove nothing.
    page->listView()->setFocus();
    QTest::keyClick(page->listView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->footer()->field()->hasFocus());
    navigator->pop();
}

TEST_F(FolderPickerTest, HundredsOfFoldersAreRowsOfOneView) {
    VaultContent many;
    // Ids run from 1_1 to 1_600 and names from F0 to F599; with the root that makes 601 rows.
    for (int i = 0; i < 600; ++i) many.folders.push_back(folder(QStringLiteral("1_%1").arg(i + 1), QStringLiteral("F%1").arg(i)));
    publish(many);
    FolderPickerPage page{std::vector<CredentialElementStatePtr>{}};
    EXPECT_EQ(page.model()->rowCount(), 601);
    // With a widget per row there would be more than 600 children, so a count below 80 shows that
    // the view draws the rows itself.
    EXPECT_LT(page.findChildren<QWidget*>().size(), 80);
}

TEST_F(FolderPickerTest, TheStoriesGreyAMovedFolderWithItsWholeSubTree) {
    // The real stories are built directly, because the registered fake only returns the ids a test
    // gave it.
    const std::shared_ptr<CredentialSelectionStories> production = CredentialSelectionStories::makeProduction();
    CredentialElementStatePtr banks;
    for (const auto& row : *flatFolderListState().value())
        if (row.element->id() == "1_1") banks = row.element;
    ASSERT_NE(banks, nullptr);
    // Moving Banks into itself or into Cards below it would make a loop, so both ids must be in
    // the set, while the folders beside it stay free.
    const QSet<QString> unusable = production->unusableFoldersForPicker({banks});
    EXPECT_TRUE(unusable.contains("1_1"));
    EXPECT_TRUE(unusable.contains("1_2"));
    EXPECT_FALSE(unusable.contains("1_3"));
    EXPECT_FALSE(unusable.contains("1_4"));
}

// Uses the same folders and helpers under a suite name of its own, for the tests of the form
// field.
class FolderPickerFormFieldTest : public FolderPickerTest {};

TEST_F(FolderPickerFormFieldTest, StartsOnTheRootReportsAPickAndKeepsItOnACancel) {
    QStringList reported;
    auto* field = new FolderPickerFormField([&](const QString& id) { reported.append(id); });
    hostLayout->addWidget(field);
    testsupport::drainEvents();
    ASSERT_TRUE(field->chosen());
    // The field starts with the root chosen, but that isn't a pick, so nothing is reported yet.
    EXPECT_EQ(field->chosen()->id(), "0_0");
    EXPECT_EQ(field->lineEdit()->text(), "Root folder");
    EXPECT_EQ(field->labelWidget()->text(), "Create in folder");
    EXPECT_TRUE(reported.isEmpty());

    // A click opens the picker with no element; Taxes confirmed.
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    auto* page = top<FolderPickerPage>();
    ASSERT_NE(page, nullptr);
    // The fake logs a call as its name and its arguments; nothing after the colon means that no
    // element was passed.
    EXPECT_EQ(selection.stories->calls.last(), "unusableFoldersForPicker:");
    // pick is the page's own path for a chosen row and waits for the confirmation, so it runs as a
    // started task while the test answers the question.
    Started<void> pick(page->pick(page->model()->rowOf("1_3")));
    top<ConfirmationDialog>()->confirmButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(reported, QStringList{"1_3"});
    EXPECT_EQ(field->lineEdit()->text(), "Taxes");
    ASSERT_NE(field->folderIcon(), nullptr);

    // Space opens it again; Escape keeps Taxes and reports nothing.
    field->lineEdit()->setFocus();
    QTest::keyClick(field->lineEdit(), Qt::Key_Space);
    page = top<FolderPickerPage>();
    ASSERT_NE(page, nullptr);
    QTest::keyClick(page->listView(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->top(), host);
    EXPECT_EQ(reported, QStringList{"1_3"});
    EXPECT_EQ(field->chosen()->id(), "1_3");
}

TEST_F(FolderPickerFormFieldTest, TheFolderCreationDialogGetsTheFieldFromTheScreenFactory) {
    // The dialog gets its folder field by name through the factory, so the screens must be
    // registered before it is opened.
    registerCredentialScreens();
    const QStringList names = {"CredentialSelectionAppBar", "FolderPickerFormField", "showFolderPicker",
                               "showPersoSharedVaultCreationForm"};
    for (const QString& name : names) EXPECT_TRUE(ScreenFactory::isRegistered(name)) << name.toStdString();
    Started<std::optional<FolderCreationAnswer>> creating(showFolderCreationDialog(*navigator, true));
    auto* dialog = top<FolderCreationDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog exposes only the place that holds the field, so the field itself is searched for
    // among its children.
    auto* field = dialog->folderPicker()->findChild<FolderPickerFormField*>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    auto* page = top<FolderPickerPage>();
    ASSERT_NE(page, nullptr);
    Started<void> pick(page->pick(page->model()->rowOf("1_2")));
    top<ConfirmationDialog>()->confirmButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(top<FolderCreationDialog>(), dialog);
    // The pick made in the field has reached the dialog, which would create the new folder inside
    // Cards.
    EXPECT_EQ(dialog->parentID(), "1_2");
    // The factory's registrations are shared by the whole program, so they are taken back for the
    // tests that follow.
    for (const QString& name : names) ScreenFactory::unregisterScreen(name);
    ScreenFactory::unregisterScreen("CredentialsView");
    navigator->pop();
}

}  // namespace
