// The bottom search bar with hand-fired timers: one search after the last
// keystroke, Clear invisible and click-through unless shown, Clear cancelling
// a pending search, the focus on a new search text, and the add menu.

#include "gui/widgets/SearchFooter.h"

#include "gui/theme/Icons.h"
#include "gui/widgets/SpeedDial.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Puts a real footer in a window and records what its callbacks do, so the tests can send key and
// mouse events and then read the lists and counters. Typing leaves an entry in the manual timers,
// and the search text is recorded only once a test fires them. The open flag is shared with the
// add menu in both directions: the menu writes it, and a test can set it to open the menu. The
// window has to be shown active before events are sent, since many checks depend on keyboard
// focus. The callbacks capture the page, which must therefore stay in place while the footer can
// call them.
struct SearchFooterPage {
    QWidget window;
    QLineEdit* other;
    SearchFooter* footer;
    std::shared_ptr<ManualDebounceTimers> timers = std::make_shared<ManualDebounceTimers>();
    QStringList searches;
    int clears = 0;
    QStringList taps;
    ObservableValue<bool> open{false};

    explicit SearchFooterPage(bool showClear, bool withMenu = false) {
        auto* layout = new QVBoxLayout(&window);
        // A second field gives the focus somewhere else to be, so a test can see it move to the
        // footer or stay away.
        other = new QLineEdit;
        layout->addWidget(other);
        layout->addStretch(1);
        SearchFooterOptions options;
        options.searchText = QStringLiteral("");
        options.onSearch = [this](const QString& text) { searches << text; };
        options.onClear = [this] { ++clears; };
        options.showClear = showClear;
        // The timers are shared: the footer schedules on the same object that the test inspects
        // and fires.
        options.timers = timers;
        if (withMenu) {
            options.addMenuOpen = &open;
            // The order counts: the last entry sits nearest the menu's button, so the tests reach
            // the folder with back() and the credential with front().
            options.addMenuEntries = {
                new TessarynSpeedDialChild(&window, Icons::icon(u"lock", Qt::white), "Add a credential",
                                           [this] { taps << QStringLiteral("credential"); }),
                new TessarynSpeedDialChild(&window, Icons::icon(u"folder", Qt::white), "Add a folder",
                                           [this] { taps << QStringLiteral("folder"); }),
            };
        }
        // The options are moved from here, so they must not be read after this line.
        footer = new SearchFooter(std::move(options));
        layout->addWidget(footer);
    }
};

TEST(SearchFooterTest, ThreeKeystrokesBeforeTheTimerGiveOneSearch) {
    SearchFooterPage page(false);
    guitest::showActive(page.window, QSize(600, 400));
    QTest::keyClicks(page.footer->field(), QStringLiteral("abc"));
    EXPECT_TRUE(page.searches.isEmpty());
    // Each keystroke replaces the search that was waiting, so three of them leave one entry and
    // not three.
    EXPECT_EQ(page.timers->pending.size(), 1u);
    EXPECT_EQ(page.timers->delays.back(), std::chrono::milliseconds(200));
    page.timers->fireAll();
    EXPECT_EQ(page.searches, QStringList{"abc"});
}

TEST(SearchFooterTest, HiddenClearIsInvisibleAndLetsClicksReachTheField) {
    SearchFooterPage page(false);
    guitest::showActive(page.window, QSize(600, 400));
    // The focus is moved away first, otherwise the field could already hold it and the click would
    // prove nothing.
    page.other->setFocus();
    QPushButton* clear = page.footer->clearButton();
    // Clear is made invisible by an opacity of 0 and still occupies its place over the field,
    // which is why clicks there need a check of their own.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(clear->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 0.0);
    const QPoint where = clear->geometry().center();  // in the field's coordinates
    // QTest hands the click straight to the widget it is given. This shows that the field takes
    // the focus at that point; childAt below shows that Clear would not catch a click there.
    QTest::mouseClick(page.footer->field(), Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_TRUE(page.footer->field()->hasFocus());
    EXPECT_EQ(page.footer->field()->childAt(where), nullptr);  // Clear is transparent to clicks
    EXPECT_EQ(page.clears, 0);
}

TEST(SearchFooterTest, ShownClearEmptiesTheFieldCallsBackAndCancelsThePendingSearch) {
    SearchFooterPage page(true);
    guitest::showActive(page.window, QSize(600, 400));
    QTest::keyClicks(page.footer->field(), QStringLiteral("bank"));
    // Makes sure a search is really waiting, or the cancelling checked below would pass without
    // having happened.
    ASSERT_TRUE(page.footer->hasPendingSearch());
    // When shown, Clear is the widget found at its own place, the reverse of the hidden case.
    EXPECT_EQ(page.footer->field()->childAt(page.footer->clearButton()->geometry().center()),
              page.footer->clearButton());
    QTest::mouseClick(page.footer->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(page.footer->field()->text().isEmpty());
    EXPECT_EQ(page.clears, 1);
    EXPECT_FALSE(page.footer->hasPendingSearch());
    // Firing after the clear shows that no leftover timer still reports "bank".
    page.timers->fireAll();
    EXPECT_TRUE(page.searches.isEmpty());
}

TEST(SearchFooterTest, TheFocusGoesToTheFieldWhenThePassedTextChanges) {
    SearchFooterPage page(false);
    guitest::showActive(page.window, QSize(600, 400));
    // The focus may arrive only after events have been processed, so the test waits for it; the
    // check that follows reports a failure.
    testsupport::spinUntil([&] { return page.footer->field()->hasFocus(); });
    EXPECT_TRUE(page.footer->field()->hasFocus());  // after the first show
    page.other->setFocus();
    page.footer->setSearchText(QString());  // unchanged: the focus stays
    EXPECT_TRUE(page.other->hasFocus());
    // A changed text moves the focus but is not written into the field.
    page.footer->setSearchText(QStringLiteral("mail"));
    EXPECT_TRUE(page.footer->field()->hasFocus());
    EXPECT_TRUE(page.footer->field()->text().isEmpty());  // what the user typed is kept
}

TEST(SearchFooterTest, TheAddMenuOpensUpwardAndEscapeClosesIt) {
    SearchFooterPage page(false, true);
    guitest::showActive(page.window, QSize(600, 400));
    SpeedDial* menu = page.footer->addMenu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    EXPECT_TRUE(page.open.value());
    QWidget* panel = menu->panel();
    ASSERT_TRUE(panel->isVisible());
    const QPoint menuTop = menu->mapTo(&page.window, QPoint(0, 0));
    // y grows downwards, so a panel that opens upward has its bottom edge at or above the menu's
    // top.
    EXPECT_LE(panel->geometry().bottom(), menuTop.y());
    // Entries reachable from the keyboard: the nearest first, Up to the next.
    EXPECT_TRUE(menu->entries().back()->button()->hasFocus());
    // The focused widget is asked for again before each key, because every key moves the focus.
    // With two entries, Up goes from back() to front() and Down returns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(menu->entries().front()->button()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(menu->entries().back()->button()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape has to do three things together: clear the caller's flag, hide the panel and hand the
    // focus back to the menu's button.
    EXPECT_FALSE(page.open.value());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(menu->button()->hasFocus());
    page.open.setValue(true);  // the caller's flag opens it too
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(menu->button()->accessibleName(), QStringLiteral("Close the add menu"));
}

// A click on an entry's button or on its label runs that entry once and
// closes the menu; the entry's button keeps its round 40-pixel size in the row.
TEST(SearchFooterTest, AClickedEntryRunsOnceAndClosesTheMenu) {
    SearchFooterPage page(false, true);
    guitest::showActive(page.window, QSize(600, 400));
    SpeedDial* menu = page.footer->addMenu();
    ASSERT_NE(menu, nullptr);
    page.open.setValue(true);
    // Ends the opening animation at once, so that sizes and click positions are the final ones.
    menu->finishAnimation();
    TessarynSpeedDialChild* folder = menu->entries().back();
    EXPECT_EQ(folder->button()->size(), QSize(40, 40));
    QTest::mouseClick(folder->button(), Qt::LeftButton);
    EXPECT_EQ(page.taps, QStringList{QStringLiteral("folder")});
    EXPECT_FALSE(page.open.value());

    page.open.setValue(true);
    menu->finishAnimation();
    TessarynSpeedDialChild* credential = menu->entries().front();
    QLabel* label = credential->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The click goes to the row at the label's position, not to the button, to show that the label
    // is part of the entry's clickable area.
    QTest::mouseClick(credential, Qt::LeftButton, {}, label->geometry().center());
    // The list is never emptied between the steps, so comparing all of it also catches an entry
    // that ran twice.
    EXPECT_EQ(page.taps, (QStringList{QStringLiteral("folder"), QStringLiteral("credential")}));
    EXPECT_FALSE(page.open.value());

    // From the keyboard: Enter on the menu's button opens it, Enter on the
    // focused entry runs it, as Space does.
    menu->button()->setFocus();
    QTest::keyClick(menu->button(), Qt::Key_Return);
    EXPECT_TRUE(page.open.value());
    menu->finishAnimation();
    // Opening from the keyboard puts the focus on the nearest entry, the folder; without it the
    // Enter below would not test the focused entry.
    ASSERT_TRUE(folder->button()->hasFocus());
    QTest::keyClick(folder->button(), Qt::Key_Return);
    EXPECT_EQ(page.taps, (QStringList{QStringLiteral("folder"), QStringLiteral("credential"), QStringLiteral("folder")}));
    EXPECT_FALSE(page.open.value());
}

}  // namespace
