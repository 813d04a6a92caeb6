// The credentials list: rows of a small tree, folding without a reset, the
// forced path to a lone credential, the one expanded card, the keyboard, the
// control of each row, the strength bar and the bulk folding button.

#include "gui/widgets/credential/CredentialList.h"
#include "gui/widgets/credential/CredentialsView.h"

#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/SearchFooter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialListStories.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

// Goes through the application's own tree builder with no filter set, so the rows under test come
// from a real tree rather than one assembled by hand.
FolderTreePtr treeOf(const VaultContent& content) {
    return buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = content.connectors,
                                                     .filter = CredentialFilter::none(),
                                                     .folders = content.folders,
                                                     .internetAccounts = content.accounts,
                                                     .secureCodes = content.codes});
}

// Alpha at the root; Banks holds Bank A and Cards (Visa); Empty holds nothing
// (its "No element" row one level below it).
VaultContent smallVault() {
    // Seven rows when everything is open: three at the root, two inside Banks, one inside Cards
    // and the placeholder of the empty folder. Tests below rely on this order, for example on
    // Banks being row 1 and Bank A row 2.
    return VaultContent{
        .folders = {folder("1_1", "Banks"), folder("1_2", "Cards", "1_1"), folder("1_3", "Empty")},
        .accounts = {account("2_1", "Alpha", "0_0"), account("2_2", "Bank A", "1_1"), account("2_3", "Visa", "1_2")},
    };
}

// Writes each row as identifier, "@" and depth, with "!" added when the row is forced open.
// "1_2@1!" is thus the folder 1_2, one level down, shown open whatever the folding says.
QStringList rowsOf(const CredentialListModel& model) {
    QStringList rows;
    for (const auto& row : model.rows())
        rows.append(row.element->id() + u'@' + QString::number(row.depth) + (row.isForcedUnfolded ? QStringLiteral("!") : QString()));
    return rows;
}

TEST(CredentialListModelTest, RowsFollowTheTreeAndFoldingReplacesOnlyTheFolderContent) {
    CredentialListModel model;
    model.setTree(treeOf(smallVault()), {});
    // The placeholder under the empty folder is a real row with its own identifier, so it counts
    // in row numbers and in the row count.
    EXPECT_EQ(rowsOf(model), (QStringList{"2_1@0", "1_1@0", "2_2@1", "1_2@1", "2_3@2", "1_3@0", "__empty__@1"}));
    EXPECT_EQ(model.kindAt(0), CredentialRowKind::credential);
    EXPECT_EQ(model.kindAt(1), CredentialRowKind::folder);
    EXPECT_EQ(model.kindAt(6), CredentialRowKind::emptyFolder);
    EXPECT_EQ(model.data(model.index(6), Qt::AccessibleTextRole).toString(), "No element");
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleTextRole).toString(), "Banks");

    // The spies are attached after the first setTree, so they record only what folding does to the
    // model.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The set passed is the whole folding and not a change to it: {"1_1"} folds Banks, and the
    // empty set further down opens everything again.
    model.setFolded({"1_1"});
    EXPECT_EQ(rowsOf(model), (QStringList{"2_1@0", "1_1@0", "1_3@0", "__empty__@1"}));
    EXPECT_TRUE(model.rowAt(1).isFolded);
    ASSERT_EQ(removed.size(), 1);
    // The signal's arguments are the parent, the first row and the last row. Rows 2 to 4 are Bank
    // A, Cards and Visa, so nested content leaves in one removal while the Banks row itself stays.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(removed[0][2].toInt(), 4);
    model.setFolded({});
    EXPECT_EQ(rowsOf(model), (QStringList{"2_1@0", "1_1@0", "2_2@1", "1_2@1", "2_3@2", "1_3@0", "__empty__@1"}));
    ASSERT_EQ(inserted.size(), 1);
    // A reset would make an attached view drop its current row and its scroll position, so folding
    // must be reported as plain removals and insertions.
    EXPECT_EQ(resets.size(), 0);
}

TEST(CredentialListModelTest, ALoneCredentialOpensItsPathUntilASecondOneComes) {
    VaultContent lone{.folders = {folder("1_1", "Banks"), folder("1_2", "Cards", "1_1")},
                      .accounts = {account("2_3", "Visa", "1_2")}};
    CredentialListView view;
    QSignalSpy switches(&view, &CredentialListView::folderSwitchRequested);
    // Both folders are passed as folded, yet all three rows are expected: with a single credential
    // in the tree, its path opens regardless of the folding.
    view.setTree(treeOf(lone), {"1_1", "1_2"});
    EXPECT_EQ(rowsOf(*view.listModel()), (QStringList{"1_1@0!", "1_2@1!", "2_3@2!"}));
    // The lone credential's card opens without any tap.
    ASSERT_NE(view.expandedTile(), nullptr);
    // Taps on the forced folders must not ask for folding, and a tap on the credential must not
    // close its card.
    for (int row = 0; row < 3; ++row) view.tapRow(row);
    EXPECT_EQ(switches.size(), 0);
    EXPECT_NE(view.expandedTile(), nullptr);

    // With two credentials the exception ends and the folding that was passed applies again. Only
    // the outer folder is left, and the card goes because its row is no longer listed.
    lone.accounts.push_back(account("2_4", "Amex", "1_2"));
    view.setTree(treeOf(lone), {"1_1", "1_2"});
    EXPECT_EQ(rowsOf(*view.listModel()), (QStringList{"1_1@0"}));
    EXPECT_EQ(view.expandedTile(), nullptr);
    // The tap is reported as a request. The view does not fold the folder itself; whoever listens
    // changes the folding and passes it back in.
    view.tapRow(0);
    EXPECT_EQ(switches.size(), 1);
}

TEST(CredentialListViewTest, OneCardAtATimeKeptByIdentifierAndDestroyedOnCollapse) {
    CredentialListView view;
    view.resize(600, 600);
    view.setTree(treeOf(smallVault()), {});
    const auto& model = *view.listModel();
    view.tapRow(model.rowOf("2_1"));
    // A QPointer becomes null when its object is deleted, which tells a destroyed card from one
    // that is merely hidden.
    QPointer<CredentialTile> first = view.expandedTile();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->element()->id(), "2_1");
    view.tapRow(model.rowOf("2_2"));
    // Opening a second card destroys the first at once, with no events run in between.
    EXPECT_TRUE(first.isNull());
    QPointer<CredentialTile> second = view.expandedTile();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->element()->id(), "2_2");

    // A new tree (a re-filter) keeps the expanded credential.
    view.setTree(treeOf(smallVault()), {});
    // The second tree is built from newly created elements, so the card can only have been kept by
    // comparing identifiers and not pointers.
    EXPECT_EQ(model.expandedId(), "2_2");
    ASSERT_TRUE(view.expandedTile());
    EXPECT_EQ(view.expandedTile()->element()->id(), "2_2");

    // A tap on the row that is already open closes it, and an empty identifier then stands for no
    // open card.
    view.tapRow(model.rowOf("2_2"));
    EXPECT_EQ(model.expandedId(), "");
    EXPECT_EQ(view.expandedTile(), nullptr);

    view.tapRow(model.rowOf("2_3"));
    QPointer<CredentialTile> third = view.expandedTile();
    // Destroys the open card without a tap, the same end as a collapse for the card itself.
    view.releaseExpanded();
    EXPECT_TRUE(third.isNull());
}

// The card lies over its row wherever the list is scrolled to.
TEST(CredentialListViewTest, TheCardStaysOverItsRowWhileTheListScrolls) {
    CredentialListView view;
    // The window is only 200 pixels high, so that seven rows and an open card don't fit and the
    // list can scroll.
    guitest::showActive(view, QSize(600, 200));
    view.setTree(treeOf(smallVault()), {});
    const int row = view.listModel()->rowOf("2_2");
    view.tapRow(row);
    ASSERT_TRUE(view.expandedTile());
    QScrollBar* bar = view.verticalScrollBar();
    // Guards the loop below: with a shorter range the scroll bar would clamp 37 to its maximum and
    // the positions would no longer be distinct.
    ASSERT_GT(bar->maximum(), 40);
    // Mixes both ends with positions in the middle, and jumps in both directions, so a card that
    // only follows small steps would be caught.
    for (const int value : {bar->maximum(), 37, 0, bar->maximum() / 2, 1}) {
        bar->setValue(value);
        const QRect rowRect = view.visualRect(view.listModel()->index(row));
        // The card starts to the right of the strength bar and leaves 4 pixels at the top, the
        // bottom and the right. For a row at y 100 that is 80 pixels high, the card is at y 104
        // and is 72 high.
        EXPECT_EQ(view.expandedTile()->geometry(), QRect(CredentialListDelegate::kStrengthWidth, rowRect.top() + 4,
                                                         view.viewport()->width() - CredentialListDelegate::kStrengthWidth - 4,
                                                         rowRect.height() - 8))
            << value;
    }
}

// The open card's row follows the card's own growth (a one-time code
// generated in it): the card is never squeezed into the height it had.
TEST(CredentialListViewTest, TheOpenRowGrowsWithItsCard) {
    CredentialListView view;
    guitest::showActive(view, QSize(600, 400));
    view.setTree(treeOf(smallVault()), {});
    const int row = view.listModel()->rowOf("2_1");
    view.tapRow(row);
    CredentialTile* tile = view.expandedTile();
    ASSERT_TRUE(tile);
    // Measured before the widget is added, as the growth is judged against it.
    const int before = tile->height();
    auto* column = qobject_cast<QBoxLayout*>(tile->layout());
    ASSERT_NE(column, nullptr);
    auto* grown = new QWidget;
    grown->setFixedHeight(60);
    // The layout hands the new widget to the card as its parent, so the card deletes it. The new
    // height only takes effect once layout events have run.
    column->addWidget(grown);
    testsupport::drainEvents();
    // At least 60 more and not exactly 60, because the layout may add spacing around the new
    // widget.
    EXPECT_GE(tile->height(), before + 60);
    // The 8 pixels are the 4 left free above and below the card, so row and card have to grow
    // together.
    EXPECT_EQ(view.visualRect(view.listModel()->index(row)).height(), tile->height() + 8);
}

// One pass through the keys over the small tree; each step starts from the current row that the
// previous key left.
TEST(CredentialListViewTest, KeysMoveFoldExpandAndAskTheMenu) {
    CredentialListView view;
    guitest::showActive(view, QSize(600, 600));
    QSignalSpy switches(&view, &CredentialListView::folderSwitchRequested);
    QSignalSpy menus(&view, &CredentialListView::menuRequested);
    view.setTree(treeOf(smallVault()), {});
    view.setFocus();
    view.setCurrentIndex(view.listModel()->index(0));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 1);
    // Left on an open folder only emits the request. Nothing is connected here to carry it out, so
    // the rows stay as they were, and Right then finds the folder still open.
    QTest::keyClick(&view, Qt::Key_Left);  // Banks is open: fold it
    QTest::keyClick(&view, Qt::Key_Right);  // still open in the rows: nothing
    // Checked after both keys: one request in total proves that Left asked and that Right did not.
    ASSERT_EQ(switches.size(), 1);
    EXPECT_EQ(switches[0][0].toString(), "1_1");

    QTest::keyClick(&view, Qt::Key_Down);  // Bank A
    // Return and Space both toggle the card, so the first opens it and the second closes it again.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.listModel()->expandedId(), "2_2");
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.listModel()->expandedId(), "");
    // On a credential Left has nothing to fold, so it moves to the row of the parent folder, here
    // Banks at row 1.
    QTest::keyClick(&view, Qt::Key_Left);  // to its folder
    EXPECT_EQ(view.currentIndex().row(), 1);
    QTest::keyClick(&view, Qt::Key_Menu);
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    // The menu key and Shift+F10 must each ask once. The signal carries the element first and then
    // the kind of control, so the listener knows which menu to open.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0][0].value<CredentialElementStatePtr>()->id(), "1_1");
    EXPECT_EQ(menus[1][1].value<RowControl>(), RowControl::folderMenu);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex().row(), view.listModel()->rowCount() - 1);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.currentIndex().row(), 0);
}

TEST(RowControlTest, MenusAndCheckBoxesFollowTheAccessLevel) {
    using K = AccessLevel::Kind;
    using R = RowControl;
    // One line for each access level, with the control expected for each sort of row. The last two
    // columns hold the rows whose control changes in selection mode and depends on sharing.
    struct Case {
        const char* where;
        K level;
        R folder, sharedVault, credential, oneElement, sharedCredential;  // outside selection mode
        R selectOneElement, selectSharedCredential;                       // in selection mode
    };
    // Outside a shared vault useAccessLevel gives owner.
    const Case cases[] = {
        {"owner", K::Owner, R::folderMenu, R::sharedFolderMenu, R::credentialMenu, R::sharedCredentialMenu,
         R::credentialMenu, R::checkBox, R::checkBox},
        {"editor", K::Editor, R::folderMenu, R::sharedFolderMenu, R::credentialMenu, R::sharedCredentialMenu,
         R::credentialMenu, R::checkBox, R::checkBox},
        {"reader", K::Reader, R::none, R::sharedFolderMenu, R::credentialMenu, R::sharedCredentialMenu, R::none,
         R::checkBox, R::none},
        {"blind", K::Blind, R::none, R::sharedFolderMenu, R::credentialMenu, R::sharedCredentialMenu, R::none,
         R::checkBox, R::none},
    };
    const auto F = CredentialRowKind::folder;
    const auto C = CredentialRowKind::credential;
    // The arguments are the row kind, the identifier, whether it is a shared vault's own folder,
    // whether it is an element shared on its own, the access level and whether selection mode is
    // on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const AccessLevel level(c.level);
        EXPECT_EQ(rowControlFor(F, "sv/1_1", false, false, level, false), c.folder);
        // Selection mode leaves folders alone: they keep the same control with it on or off.
        EXPECT_EQ(rowControlFor(F, "sv/1_1", false, false, level, true), c.folder);
        EXPECT_EQ(rowControlFor(F, "sv/0_0", true, false, level, false), c.sharedVault);
        EXPECT_EQ(rowControlFor(F, "sv/0_0", true, false, level, true), c.sharedVault);
        // An ordinary credential: its own identifier never holds "/".
        EXPECT_EQ(rowControlFor(C, "2_1", false, false, level, false), c.credential);
        // An element shared on its own keeps its menu at every level, while a credential inside a
        // shared vault loses its menu for readers and blind users.
        EXPECT_EQ(rowControlFor(C, "sv/2_1", false, true, level, false), c.oneElement);
        EXPECT_EQ(rowControlFor(C, "sv/2_2", false, false, level, false), c.sharedCredential);
        EXPECT_EQ(rowControlFor(C, "sv/2_1", false, true, level, true), c.selectOneElement);
        // In selection mode the level still counts for a credential of a shared vault: owners and
        // editors get a check box, the others get nothing.
        EXPECT_EQ(rowControlFor(C, "sv/2_2", false, false, level, true), c.selectSharedCredential);
        EXPECT_EQ(rowControlFor(C, "2_1", false, false, AccessLevel(K::Owner), true), R::checkBox);
        // The placeholder row stands for no element, so it has no control at any level.
        EXPECT_EQ(rowControlFor(CredentialRowKind::emptyFolder, "__empty__", false, false, level, false), R::none);
    }
    // An ordinary folder outside shared vaults always has its menu.
    EXPECT_EQ(rowControlFor(F, "1_1", false, false, AccessLevel(K::Blind), true), R::folderMenu);
}

TEST(ShieldStatisticsTest, WeightsAndTooltipsInBothLanguages) {
    // Weights are whole percentages rounded down: one of three gives 33, and the three add up to
    // 99 rather than 100. With no password at all the weights are zero, so the total must not be
    // used as a divisor.
    EXPECT_EQ(ShieldStatistics::weights(1, 1, 1), (std::array<int, 3>{33, 33, 33}));
    EXPECT_EQ(ShieldStatistics::weights(0, 0, 2), (std::array<int, 3>{0, 0, 100}));
    EXPECT_EQ(ShieldStatistics::weights(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
    // The counts 0, 1 and 5 cover the three wordings: none, singular and plural.
    struct Case {
        AppLanguage language;
        ShieldStatistics::Segment segment;
        int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {AppLanguage::english, ShieldStatistics::weak, 0, "No weak password"},
        {AppLanguage::english, ShieldStatistics::medium, 1, "1 medium password"},
        {AppLanguage::english, ShieldStatistics::strong, 5, "5 strong passwords"},
        {AppLanguage::french, ShieldStatistics::weak, 0, "Pas de mot de passe faible"},
        {AppLanguage::french, ShieldStatistics::medium, 1, "1 mot de passe moyen"},
        {AppLanguage::french, ShieldStatistics::strong, 5, "5 mots de passe forts"},
    };
    for (const Case& c : cases) {
        // Set inside the loop, so each case reads its tooltip in its own language.
        guitest::ScopedLanguage language(c.language);
        EXPECT_EQ(ShieldStatistics::tooltip(c.segment, c.count), QString::fromUtf8(c.text));
    }
}

TEST(BulkFoldingStateButtonTest, CountsDecideTheButton) {
    using M = BulkFoldingStateButton::Mode;
    // The button expands when both counts are equal, including zero and zero, and collapses when
    // the second is smaller, as with 2 and 1. A first count of one hides it whatever the second
    // is.
    EXPECT_EQ(BulkFoldingStateButton::modeFor(0, 0), M::expandAll);
    EXPECT_EQ(BulkFoldingStateButton::modeFor(1, 0), M::hidden);
    EXPECT_EQ(BulkFoldingStateButton::modeFor(1, 1), M::hidden);
    EXPECT_EQ(BulkFoldingStateButton::modeFor(2, 1), M::collapseAll);
    EXPECT_EQ(BulkFoldingStateButton::modeFor(2, 2), M::expandAll);
}

// The whole tab over a published vault.
class CredentialsViewTest : public VaultContentFixture {
protected:
    // The folding is shared by the whole process and not part of the published vault, so it is
    // emptied both before and after each test.
    void SetUp() override {
        VaultContentFixture::SetUp();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
    }
    void TearDown() override {
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        VaultContentFixture::TearDown();
    }
    // Both fakes are members, so they are in place before SetUp runs and remain until TearDown is
    // over.
    ScopedControlFakes fakes;
    ScopedCredentialListStories stories;
};

TEST_F(CredentialsViewTest, WelcomeListOrNothingFoundByTreeSearchAndFilter) {
    CredentialsView view;
    EXPECT_EQ(view.body(), CredentialsView::Body::welcome);
    // The vault is still empty at this point, yet a set filter is enough to turn the welcome page
    // into the nothing found page.
    setFilter({.showWeakPasswords = true});
    EXPECT_EQ(view.body(), CredentialsView::Body::nothingFound);
    EXPECT_TRUE(view.filterDotShown());
    resetFilter();
    EXPECT_FALSE(view.filterDotShown());
    publish(smallVault());
    EXPECT_EQ(view.body(), CredentialsView::Body::list);
    view.list()->tapRow(view.list()->listModel()->rowOf("2_1"));
    EXPECT_EQ(view.list()->listModel()->expandedId(), "2_1");
    // The search hides the row whose card is open, so the model must forget the identifier and the
    // view must destroy the card.
    setSearch("no such thing");
    EXPECT_EQ(view.body(), CredentialsView::Body::nothingFound);
    EXPECT_EQ(view.list()->listModel()->expandedId(), "");
    EXPECT_EQ(view.list()->expandedTile(), nullptr);
}

TEST_F(CredentialsViewTest, TheBulkButtonNeverCoversTheFirstRow) {
    // Published before the tab is built, so the list already has a first row when the positions
    // are measured.
    publish(smallVault());
    CredentialsView view;
    view.resize(600, 400);
    view.show();
    const auto* bulk = view.findChild<BulkFoldingStateButton*>();
    ASSERT_NE(bulk, nullptr);
    ASSERT_TRUE(bulk->isVisible());
    CredentialListView* list = view.list();
    const QRect firstRow = list->visualRect(list->model()->index(0, 0));
    // A row's rectangle is relative to the list's viewport, so it is moved into the tab's
    // coordinates before being compared with the button.
    const QPoint firstRowTop = list->viewport()->mapTo(&view, firstRow.topLeft());
    EXPECT_GE(firstRowTop.y(), bulk->geometry().bottom());
}

TEST_F(CredentialsViewTest, ASearchOpensEveryFolderWithoutWritingTheFolding) {
    publish(smallVault());
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::vector<QString>{"1_1"}));
    CredentialsView view;
    EXPECT_EQ(rowsOf(*view.list()->listModel()), (QStringList{"2_1@0", "1_1@0", "1_3@0", "__empty__@1"}));
    // Visa is the only match, so this is the lone credential case: its path opens although Banks
    // is folded, and the rows carry the forced mark.
    setSearch("visa");
    EXPECT_EQ(rowsOf(*view.list()->listModel()), (QStringList{"1_1@0!", "1_2@1!", "2_3@2!"}));
    // The stored folding must survive the search untouched. If opening the path wrote to it,
    // clearing the search could not bring back the folded Banks below.
    EXPECT_EQ(foldedFolders().valueNotifier.value()->ids(), std::vector<QString>{"1_1"});
    setSearch("");
    EXPECT_EQ(rowsOf(*view.list()->listModel()), (QStringList{"2_1@0", "1_1@0", "1_3@0", "__empty__@1"}));
}

TEST_F(CredentialsViewTest, ClearEmptiesTheSearchThenResetsTheFilter) {
    publish(smallVault());
    CredentialsView view;
    guitest::showActive(view, QSize(800, 600));
    setSearch("bank");
    setFilter({.showWeakPasswords = true});
    // Records the notifications in the order they arrive, which the final state of the search and
    // the filter could not show.
    QStringList seen;
    // The subscriptions are kept in a vector that lives until the end of the test, so both
    // listeners are still registered when the button is clicked.
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(searchState().subscribe([&](const QString& text) { seen.append("search:" + text); }));
    subscriptions.push_back(credentialFilterState().subscribe([&](const CredentialFilterPtr&) { seen.append("filter"); }));
    QTest::mouseClick(view.footer()->clearButton(), Qt::LeftButton);
    // One click gives exactly two notifications: first the empty search text, then the filter.
    EXPECT_EQ(seen, (QStringList{"search:", "filter"}));
    EXPECT_FALSE(view.filterDotShown());
}

TEST_F(CredentialsViewTest, LeavingTheTabDestroysTheCard) {
    publish(smallVault());
    CredentialsView view;
    guitest::showActive(view, QSize(800, 600));
    view.list()->tapRow(view.list()->listModel()->rowOf("2_2"));
    QPointer<CredentialTile> card = view.list()->expandedTile();
    ASSERT_TRUE(card);
    // Hiding the tab is enough to destroy the card, even though the view itself lives on.
    view.hide();
    EXPECT_TRUE(card.isNull());
}

TEST_F(CredentialsViewTest, TheFiltersButtonOpensTheSheet) {
    CredentialsView view;
    view.filtersButton()->click();
    // The recording stories note the call instead of showing the sheet, so this checks the
    // button's wiring and not the dialog.
    EXPECT_EQ(stories.stories->calls, QStringList{"showCredentialFilterBottomSheet"});
    EXPECT_EQ(view.filtersButton()->toolTip(), "Advanced search & filters");
}

// The tab on a navigator, so that its dialogs open over it.
class CredentialsViewDialogsTest : public CredentialsViewTest {
protected:
    // The window owns the navigator through its layout, and the tab is pushed onto the navigator.
    // It is shown last, once everything is in place, so that the keyboard tests have an active
    // window.
    void SetUp() override {
        CredentialsViewTest::SetUp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        view = new CredentialsView;
        navigator->push(view);
        guitest::showActive(*window, QSize(800, 600));
    }
    // The window goes first, taking the dialogs with it. Pending events then run while the fakes
    // and the vault still exist, and only after that is the base fixture torn down.
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
        CredentialsViewTest::TearDown();
    }
    // Entries are chosen by their position in the add menu: 2 creates a folder and 3 a shared
    // folder. Events run afterwards, so a dialog opened by the tap is already on top when this
    // returns.
    void tapEntry(int index) {
        view->footer()->addMenu()->entries()[size_t(index)]->tap();
        testsupport::drainEvents();
    }
    template <class Dialog>
    Dialog* top() {
        testsupport::drainEvents();
        // Gives null when something else is on top, which is how tests below check that a dialog
        // has closed.
        return dynamic_cast<Dialog*>(navigator->top());
    }
    // Types into the field and confirms with Return. The events run before returning, so the story
    // has been called and the toast shown by the time the caller checks.
    void answer(FreezeSafeTextFormField* field, const QString& text) {
        QTest::keyClicks(field->lineEdit(), text);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
    }

    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    CredentialsView* view = nullptr;
};

TEST_F(CredentialsViewDialogsTest, FolderCreationOffersAParentOnlyWithFoldersAndToastsTheOutcome) {
    // Each case pairs a vault with an outcome, so two runs cover the parent picker being there or
    // not as well as both toasts.
    struct Case {
        const char* name;
        bool withFolders;
        RecordingCredentialListStories::Outcome outcome;
        const char* toast;
    };
    const Case cases[] = {
        {"a vault with folders", true, RecordingCredentialListStories::Outcome::success, "success: Folder created"},
        {"only the root", false, RecordingCredentialListStories::Outcome::unexpectedError, "error: Cannot create folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.withFolders ? smallVault() : VaultContent{});
        // The recorders keep adding to their lists, so they are emptied before each case;
        // otherwise the exact comparisons would see the previous case's entries.
        stories.stories->calls.clear();
        fakes.toasts->shown.clear();
        stories.stories->outcome = c.outcome;
        tapEntry(2);
        auto* dialog = top<FolderCreationDialog>();
        ASSERT_NE(dialog, nullptr);
        // With the root as the only possible parent there is nothing to choose, so the dialog has
        // no picker at all.
        EXPECT_EQ(dialog->folderPicker() != nullptr, c.withFolders);
        answer(dialog->field(), "Taxes & co");
        // The picker is left untouched, so the parent is the root "0_0" in both cases. The "&" in
        // the name must reach the story unchanged.
        EXPECT_EQ(stories.stories->calls, QStringList{"storyCreateFolder:Taxes & co@0_0"});
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.toast});
    }
    // Cancelled: no story.
    stories.stories->calls.clear();
    tapEntry(2);
    ASSERT_NE(top<FolderCreationDialog>(), nullptr);
    QTest::keyClick(top<FolderCreationDialog>()->field()->lineEdit(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(top<FolderCreationDialog>(), nullptr);
    EXPECT_TRUE(stories.stories->calls.isEmpty());
}

TEST_F(CredentialsViewDialogsTest, SharedFolderCreationByVaultKindWithItsThreeOutcomes) {
    using O = RecordingCredentialListStories::Outcome;
    const ConnectorForbiddenException typed{ExceptionCause{}};
    // The recorded story hands this exception to the caller's error handler when the outcome is
    // the typed error. The lambda refers to the local object, so it may only be called during this
    // test.
    stories.stories->typedError = [&](const CredentialListStories::OnTypedError& onError) { onError(typed); };
    // The expected toast is taken from the application's translations, so a reworded message
    // doesn't break the test.
    const QString typedText = "error: " + *TessarynCoreExceptionTranslations::t(typed);
    // Offline: what any action says when the server could not be reached.
    const QString kServerUnreachable = "The server could not be reached. Check your internet connection and try again.";
    struct Case {
        bool pro;
        O outcome;
        QString toast;
    };
    const Case cases[] = {
        {true, O::success, "success: Shared vault created"},
        {true, O::typedError, typedText},
        {true, O::unexpectedError, "error: An error occurred."},
        {true, O::serverUnreachable, "error: " + kServerUnreachable},
        {false, O::success, "success: Shared vault created"},
        {false, O::typedError, typedText},
        {false, O::unexpectedError, "error: An error occurred."},
        {false, O::serverUnreachable, "error: " + kServerUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pro ? "pro" : "personal");
        // Only the kind of vault changes; the index stays at the published vault, so its name
        // "Perso" is still the one passed to the form.
        currentVault().setValue(CurrentVault{.index = 2, .isPro = c.pro});
        stories.stories->calls.clear();
        fakes.toasts->shown.clear();
        stories.stories->outcome = c.outcome;
        // The answer that the recorded form gives back for a personal vault. In the pro cases the
        // name is typed into a dialog instead.
        stories.stories->form = CredentialListStories::PersoSharedFolderForm{"Family", "Me"};
        tapEntry(3);
        // The two kinds ask in different places: for a pro vault the tab asks for the name before
        // it calls the story, while for a personal vault it calls the story first and the form is
        // shown from there.
        if (c.pro) {
            auto* dialog = top<TextEditDialog>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->titleLabel()->text(), "Shared folder name");
            answer(dialog->field(), "Family");
            EXPECT_EQ(stories.stories->calls, QStringList{"storyCreateProSharedVaultFolder:Family"});
        } else {
            EXPECT_EQ(stories.stories->calls,
                      (QStringList{"storyCreatePersoSharedVaultFolder", "showPersoSharedVaultCreationForm:Perso"}));
        }
        // The toast depends only on the outcome, so both kinds of vault must end with the same
        // text.
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.toast});
    }
    // A cancelled name: no story, no toast.
    currentVault().setValue(CurrentVault{.index = 2, .isPro = true});
    stories.stories->calls.clear();
    fakes.toasts->shown.clear();
    tapEntry(3);
    ASSERT_NE(top<TextEditDialog>(), nullptr);
    QTest::keyClick(top<TextEditDialog>()->field()->lineEdit(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_TRUE(stories.stories->calls.isEmpty());
    // An empty form stands for a cancelled one. The story has already begun by then, so both calls
    // are still recorded, unlike the cancelled pro name, which records none.
    stories.stories->form.reset();
    currentVault().setValue(CurrentVault{.index = 2, .isPro = false});
    tapEntry(3);
    EXPECT_EQ(stories.stories->calls,
              (QStringList{"storyCreatePersoSharedVaultFolder", "showPersoSharedVaultCreationForm:Perso"}));
    // The toasts were last cleared before the cancelled pro name, so this one check covers both
    // cancellations.
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());
}

}  // namespace
