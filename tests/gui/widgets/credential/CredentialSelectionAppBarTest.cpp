// The selection bar: its title and enabled actions by count, leaving
// selection mode, "Select all" over the filtered tree and the access levels,
// the move with the picker, and every outcome of a deletion.

#include "gui/widgets/credential/CredentialSelectionAppBar.h"

#include "CredentialWidgetsFixture.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/credential/FolderPicker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace searchtest;
using namespace credentialwidgetstest;

namespace {

// The id is built from the prefix, so "sv1" gives "sv1/0_0". The accounts inside name that id as
// their parent, which is what puts "sv1/2_1" in this vault.
FolderStatePtr sharedVault(const QString& prefix, const QString& name) {
    return std::make_shared<const FolderState>(
        FolderState::Fields{.id = prefix + "/0_0", .name = name, .parentID = "0_0", .isSharedVault = true});
}

// The parent is the root "0_0" even when the id carries a vault prefix such as "sv3/": the account
// is itself the whole shared vault, so no folder stands for that vault in the tree.
InternetAccountStatePtr loneSharedAccount(const QString& id, const QString& name) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.parentID = "0_0";
    fields.password = "pw";
    fields.isOneElementSharedVault = true;
    return std::make_shared<const InternetAccountState>(fields);
}

// Alpha at the root, Banks (folded in the tests) holding Bank A, a secure
// code, a shared vault read-only (sv1), one editable (sv2) and a lone shared
// account in a vault the user only reads (sv3).
VaultContent mixedVault() {
    return VaultContent{
        .folders = {folder("1_1", "Banks"), sharedVault("sv1", "Read only"), sharedVault("sv2", "Team")},
        .accounts = {account("2_1", "Alpha", "0_0"), account("2_2", "Bank A", "1_1"), account("sv1/2_1", "Seen", "sv1/0_0"),
                     account("sv2/2_1", "Edited", "sv2/0_0"), loneSharedAccount("sv3/2_1", "Lone")},
        .codes = {code("3_1", "Door", "1_1")},
    };
}

// Ids come back in the order of the selection, so callers can compare order as well as content.
// The list is empty both when nothing is ticked and when selection mode is off; a test that must
// tell the two apart has to look at the notifier's value itself.
QStringList selectedIds() {
    QStringList ids;
    if (const CredentialSelection& selection = selectedCredentials().valueNotifier.value())
        for (const auto& element : *selection) ids.append(element->id());
    return ids;
}

// Fixture that puts a bar in the host's layout over the mixed vault. Tests drive it through the
// shared selection and its buttons, then read the outcome from the calls and toasts recorded by
// the fakes.
class CredentialSelectionAppBarTest : public CredentialWidgetsTest {
protected:
    // The base class goes first, and the vault is published before the bar exists, so the bar is
    // built over content that is already there. Draining the events lets pending work finish
    // before a test begins.
    void SetUp() override {
        CredentialWidgetsTest::SetUp();
        publish(mixedVault());
        bar = new CredentialSelectionAppBar;
        hostLayout->addWidget(bar);
        hostLayout->addStretch(1);
        testsupport::drainEvents();
    }
    // Searches the filtered credentials, not the raw vault, so an element hidden by the current
    // filter gives null, as does an unknown id.
    CredentialElementStatePtr elementOf(const QString& id) {
        for (const auto& element : filteredCredentials().value()->allElementsWhere([](const auto&) { return true; }))
            if (element->id() == id) return element;
        return nullptr;
    }
    // Replaces the selection instead of adding to it, since everything is unselected first. An
    // empty list stops there, which is how the tests reach the count of zero.
    void select(const QStringList& ids) {
        selectedCredentials().unselectAll();
        for (const QString& id : ids) selectedCredentials().select(elementOf(id));
    }

    // A QPointer because some tests delete the bar themselves: it turns null at that moment
    // instead of dangling.
    QPointer<CredentialSelectionAppBar> bar;
};

TEST_F(CredentialSelectionAppBarTest, TitleAndActionsFollowTheCount) {
    struct Case {
        QStringList ids;
        QString title;
    };
    const Case cases[] = {{{}, "0 selected"}, {{"2_1"}, "1 selected"}, {{"2_1", "2_2", "3_1"}, "3 selected"}};
    // The same bar goes through 0, 1 and 3 elements in turn, so the title and buttons have to
    // follow each change and not just the state at construction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        select(c.ids);
        EXPECT_EQ(bar->titleLabel()->text(), c.title);
        const bool some = !c.ids.isEmpty();
        EXPECT_EQ(bar->unselectAllButton()->isEnabled(), some);
        EXPECT_EQ(bar->moveButton()->isEnabled(), some);
        EXPECT_EQ(bar->deleteButton()->isEnabled(), some);
        // These two do not depend on the count: with nothing ticked the user must still be able to
        // select everything or leave.
        EXPECT_TRUE(bar->selectAllButton()->isEnabled());
        EXPECT_TRUE(bar->closeButton()->isEnabled());
    }
    EXPECT_EQ(bar->height(), 56);
    EXPECT_EQ(bar->closeButton()->toolTip(), "Exit selection mode");
    EXPECT_EQ(bar->deleteButton()->toolTip(), "Delete selected items");
}

TEST_F(CredentialSelectionAppBarTest, UntickingTheOnlyOneKeepsSelectionModeAtZero) {
    select({"2_1"});
    selectedCredentials().unselect(elementOf("2_1"));
    // A non-null value holding an empty selection means the mode is on with zero elements; a null
    // value means the mode was left.
    ASSERT_TRUE(selectedCredentials().valueNotifier.value());
    EXPECT_EQ(bar->titleLabel()->text(), "0 selected");
    EXPECT_FALSE(bar->moveButton()->isEnabled());

    select({"2_1", "2_2"});
    QTest::mouseClick(bar->unselectAllButton(), Qt::LeftButton);
    ASSERT_TRUE(selectedCredentials().valueNotifier.value());
    EXPECT_TRUE(selectedIds().isEmpty());

    // Closing is what turns the value to null, unlike the two ways of emptying the selection
    // above.
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(selectedCredentials().valueNotifier.value());
}

TEST_F(CredentialSelectionAppBarTest, SelectAllTakesTheFilteredCredentialsTheUserMayEdit) {
    // Levels are keyed by vault prefix. sv3 is given reader access on purpose: its lone account is
    // expected in the result all the same, and no level is asked for it.
    selection.stories->levels = {{"sv1", ReaderAccess}, {"sv2", EditorAccess}, {"sv3", ReaderAccess}};
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::vector<QString>{"1_1"}));
    select({});
    QTest::mouseClick(bar->selectAllButton(), Qt::LeftButton);
    // Folded Bank A included; the reader's vault left out; the lone shared account kept.
    EXPECT_EQ(selectedIds(), (QStringList{"2_1", "sv3/2_1", "2_2", "3_1", "sv2/2_1"}));
    // One level per shared vault.
    EXPECT_EQ(selection.stories->calls, (QStringList{"accessLevel:sv1/2_1", "accessLevel:sv2/2_1"}));

    // The door code 3_1 was selected by the previous click and must now be gone, so "Select all"
    // replaces the old selection with what the filter lets through.
    setFilter({.showInternetAccounts = true});
    QTest::mouseClick(bar->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(selectedIds(), (QStringList{"2_1", "sv3/2_1", "2_2", "sv2/2_1"}));
}

TEST_F(CredentialSelectionAppBarTest, AMoveAsksThePickerWithTheSelectionAndToastsItsOutcome) {
    // Two accounts moved into the folder 1_1: the bar, the picker, the confirmation.
    const auto moveTwoIntoAFolder = [&] {
        select({"2_1", "2_2"});
        QTest::mouseClick(bar->moveButton(), Qt::LeftButton);
        auto* picker = top<FolderPickerPage>();
        ASSERT_NE(picker, nullptr);
        // Held in a local so that the pick is still under way while the confirmation it opens is
        // looked up and answered below.
        Started<void> picking(picker->pick(picker->model()->rowOf("1_1")));
        auto* confirmation = top<ConfirmationDialog>();
        ASSERT_NE(confirmation, nullptr);
        confirmation->confirmButton()->click();
        testsupport::drainEvents();
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "moved");
        selection.stories->calls.clear();
        selection.stories->moveFails = fails;
        fakes.toasts->shown.clear();
        moveTwoIntoAFolder();
        // A failed ASSERT inside the lambda only returns from the lambda, so the test has to stop
        // here itself.
        if (HasFatalFailure()) return;
        EXPECT_EQ(selection.stories->calls,
                  (QStringList{"storyMoveSelected", "unusableFoldersForPicker:2_1,2_2", "picked:1_1"}));
        EXPECT_EQ(fakes.toasts->shown,
                  QStringList{fails ? "error: Cannot move selected item(s)" : "success: Items moved"});
        // Both the picker and its confirmation must have closed, whether the move succeeded or
        // failed.
        EXPECT_EQ(navigator->top(), host);
    }

    // Not done at once: the move's own message, as a warning.
    selection.stories->moveFails = false;
    selection.stories->moveUnfinished = std::make_shared<MoveFinishedAtNextSynchronisationException>();
    fakes.toasts->shown.clear();
    // The kinds pile up like the texts, so those of the two earlier rounds are dropped before the
    // exact comparison below.
    fakes.toasts->kinds.clear();
    moveTwoIntoAFolder();
    if (HasFatalFailure()) return;
    EXPECT_EQ(fakes.toasts->shown,
              QStringList{"other: The server did not confirm the move: the element will be moved at the next "
                          "synchronization."});
    EXPECT_EQ(fakes.toasts->kinds, std::vector<TessarynNotifications::Kind>{TessarynNotifications::Kind::warning});
}

TEST_F(CredentialSelectionAppBarTest, TheDeletionAsksByCount) {
    for (const int count : {1, 3}) {
        select(count == 1 ? QStringList{"2_1"} : QStringList{"2_1", "2_2", "3_1"});
        selection.stories->calls.clear();
        QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(labelTexts(dialog).contains(count == 1 ? "Delete this item?" : "Delete these 3 items?"));
        dialog->cancelButton()->click();
        testsupport::drainEvents();
        // The deletion starts first and asks for the confirmation on its way, so a cancel reaches
        // it as a false answer.
        EXPECT_EQ(selection.stories->calls, (QStringList{"storyDeleteSelected", "confirmed:false"}));
    }
}

TEST_F(CredentialSelectionAppBarTest, DeletionOutcomesShowTheirToasts) {
    const ForbiddenOperationWhenOffline offline;
    // Each failure gets its own copy of the exception. The element must be in the filtered tree,
    // because its name, such as "Bank A" for 2_2, ends up in the toast.
    const auto failureOf = [&](const QString& id) {
        return DeletionFailure{elementOf(id), std::make_exception_ptr(offline), QString()};
    };
    struct Case {
        const char* name;
        bool allFail;
        int notAllowed;
        std::vector<QString> failed;
        QStringList toasts;
    };
    // A complete success expects no toast from the bar. A partial failure expects one combined
    // entry with the success and the error, while a total failure has a single general message
    // that names no element.
    const Case cases[] = {
        {"all deleted", false, 0, {}, {}},
        {"one of two failed", false, 0, {"2_2"},
         {"several: success: Items deleted | error: Cannot delete credential Bank A:\nThis operation is forbidden when "
          "offline to avoid inconsistencies."}},
        {"both failed", true, 0, {}, {"error: Cannot delete selected item(s)"}},
        {"two not owned", false, 2, {}, {"other: You are not allowed to delete some of these shared items."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({"2_1", "2_2"});
        fakes.toasts->shown.clear();
        // All the settings of the fake are rewritten in each round, so no outcome leaks into the
        // next case.
        selection.stories->allFail = c.allFail;
        selection.stories->notAllowed = c.notAllowed;
        selection.stories->failures.clear();
        for (const QString& id : c.failed) selection.stories->failures.push_back(failureOf(id));
        QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->confirmButton()->click();
        testsupport::drainEvents();
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
    }
}

TEST_F(CredentialSelectionAppBarTest, AFailedNameAndMessageArePlainTextInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    // The bar from the setup was built before the language changed, so a new one is made under
    // French. It is inserted at index 0 to stay ahead of the stretch already in the layout.
    delete bar;
    bar = new CredentialSelectionAppBar;
    hostLayout->insertWidget(0, bar);
    const ForbiddenOperationWhenOffline offline;
    // This account is not in the published vault; it only supplies a name with markup in it, which
    // must reach the toast character for character.
    auto risky = std::make_shared<const InternetAccountState>(InternetAccountState::Fields{.id = "2_7", .name = "<b>Banque</b>"});
    selection.stories->failures = {DeletionFailure{risky, std::make_exception_ptr(offline), QString()}};
    select({"2_1"});
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    auto* dialog = top<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelTexts(dialog).contains(QString::fromUtf8("Supprimer cet élément\u00a0?")));
    dialog->confirmButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown,
              QStringList{QString::fromUtf8("several: success: Éléments supprimés | error: Impossible de supprimer "
                                            "l'élément <b>Banque</b>\u00A0:\nCette opération est interdite hors ligne pour "
                                            "éviter des incohérences.")});
    EXPECT_EQ(bar->titleLabel()->text(), QString::fromUtf8("1 sélectionné(s)"));
}

TEST_F(CredentialSelectionAppBarTest, AOneTimeKeyRefusesWithADialogOnlyWhileTheBarLives) {
    selection.stories->totpForbidden = true;
    select({"2_1"});
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    auto* refusal = top<InformationDialog>();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->titleLabel()->text(), "Deletion forbidden");
    // No "confirmed:" entry follows: the refusal comes before the user is asked anything.
    EXPECT_EQ(selection.stories->calls, QStringList{"storyDeleteSelected"});
    navigator->pop();
    testsupport::drainEvents();

    // Selection mode left meanwhile: the bar is gone, nothing is shown.
    testsupport::Gate gate;
    // The gate holds the deletion midway, which leaves time to destroy the bar before the refusal
    // is due. The refusal setting and the selection of 2_1 still stand from above.
    selection.stories->gate = &gate;
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    delete bar.data();
    gate.open();
    testsupport::drainEvents();
    EXPECT_EQ(navigator->top(), host);
    // The gate is a local of this test, so the fake must not keep its address once the test ends.
    selection.stories->gate = nullptr;
}

}  // namespace
