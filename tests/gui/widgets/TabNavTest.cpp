// The tab bar: compact below the breakpoint (icons or short labels, the
// label as tooltip), full from it; Enter on a focused tab calls it and moves
// the focus on; the badge dot.

#include "gui/widgets/TabNav.h"

#include "gui/theme/Icons.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with the bar on top and a line edit under it. The items' callbacks capture this and
// write to taps, so the page must stay in place while its bar can be pressed.
struct TabNavPage {
    QWidget window;
    TabNav* nav;
    QLineEdit* after;
    QStringList taps;

    explicit TabNavPage(int breakpoint) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        std::vector<NavItemDescriptor> items;
        // The three items cover the compact forms: one with an icon, one with a short label, and
        // one with neither, which falls back to its full label.
        items.push_back({"Credentials", Icons::icon(u"lock", Qt::black), std::nullopt, true, [this] { taps << "credentials"; }, false});
        items.push_back({"Payment methods", QIcon(), QStringLiteral("Pay"), false, [this] { taps << "payment"; }, false});
        items.push_back({"Devices", QIcon(), std::nullopt, false, [this] { taps << "devices"; }, true});
        nav = new TabNav(std::move(items), breakpoint);
        layout->addWidget(nav);
        // Added after the bar, the line edit is the next stop for the focus behind the last tab.
        after = new QLineEdit;
        layout->addWidget(after);
        layout->addStretch(1);
    }
};

TEST(TabNavTest, CompactOnePixelBelowTheBreakpointFullAtIt) {
    TabNavPage bar(650);
    // The layout has no margins, so the bar is as wide as the window and 649 is exactly one pixel
    // under the breakpoint.
    guitest::showActive(bar.window, QSize(649, 300));
    ASSERT_TRUE(bar.nav->isCompact());
    const auto& items = bar.nav->items();
    EXPECT_TRUE(items[0]->showsIcon());
    EXPECT_EQ(items[1]->shownText(), QStringLiteral("Pay"));
    EXPECT_EQ(items[2]->shownText(), QStringLiteral("Devices"));
    for (VaultNavItem* item : items) EXPECT_EQ(item->toolTip(), item->descriptor().label);

    bar.window.resize(650, 300);
    // The resize reaches the bar through events, so they must run before its new form is read.
    testsupport::drainEvents();
    EXPECT_FALSE(bar.nav->isCompact());
    EXPECT_FALSE(items[0]->showsIcon());
    EXPECT_EQ(items[1]->shownText(), QStringLiteral("Payment methods"));
    for (VaultNavItem* item : items) EXPECT_TRUE(item->toolTip().isEmpty());
    // 90 % of the window, centred, equal shares 1 px apart.
    EXPECT_EQ(bar.nav->barRect().width(), 585);
    EXPECT_EQ(items[1]->x() - (items[0]->x() + items[0]->width()), 1);
    // The three tabs share 585 - 2 = 583 px, which does not divide by three, so widths of 194 and
    // 195 are both right.
    EXPECT_LE(std::abs(items[0]->width() - items[1]->width()), 1);
}

TEST(TabNavTest, EnterOnTheFocusedTabCallsItAndMovesTheFocusOn) {
    TabNavPage bar(650);
    guitest::showActive(bar.window, QSize(800, 300));
    VaultNavItem* devices = bar.nav->items()[2];
    devices->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(devices->hasFocus());
    QTest::keyClick(devices, Qt::Key_Return);
    EXPECT_EQ(bar.taps, QStringList{"devices"});
    // Devices is the last tab, so the focus leaves the bar for the line edit.
    EXPECT_TRUE(bar.after->hasFocus());
    QTest::mouseClick(bar.nav->items()[1], Qt::LeftButton);
    EXPECT_EQ(bar.taps, (QStringList{"devices", "payment"}));
}

TEST(TabNavTest, TheBadgeDotIsOrange) {
    TabNavPage bar(650);
    guitest::showActive(bar.window, QSize(800, 300));
    VaultNavItem* devices = bar.nav->items()[2];
    VaultNavItem* payment = bar.nav->items()[1];
    // Samples a point 9 px in from the right and top edges, where the dot is drawn.
    const QPoint dot(devices->width() - 9, 9);
    EXPECT_TRUE(guitest::near(guitest::pixel(*devices, dot), QColor(0xDD, 0x6B, 0x20), 8));
    // The same spot on a tab without a badge must not be orange, or the check above could pass on
    // the background alone.
    EXPECT_FALSE(guitest::near(guitest::pixel(*payment, QPoint(payment->width() - 9, 9)), QColor(0xDD, 0x6B, 0x20), 8));
}

}  // namespace
