// The helpers the device, contact and sharing screens share: the floating
// action button kept at the bottom right of its area, the action menu's rows
// (red entries, headings, dividers, disabled entries, keyboard), and the
// transfer-code block (QR link, code not selectable, sensitive copy).

#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/TransferCodeView.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/ValueButtons.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FloatingActionButtonTest, StaysAtTheBottomRightOnResizeAndIsNamedByItsTooltip) {
    QScrollArea area;
    int presses = 0;
    auto* button = new FloatingActionButton(&area, QStringLiteral("add"), QStringLiteral("Connect a new device"),
                                            [&] { ++presses; });
    guitest::showActive(area, QSize(400, 300));
    for (const QSize size : {QSize(400, 300), QSize(700, 520), QSize(260, 180)}) {
        area.resize(size);
        testsupport::drainEvents();
        EXPECT_EQ(button->geometry(),
                  QRect(size.width() - 50 - 16, size.height() - 50 - 16, 50, 50));
    }
    EXPECT_EQ(button->toolTip(), QStringLiteral("Connect a new device"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Connect a new device"));
    EXPECT_TRUE(guitest::near(guitest::pixel(*button, QPoint(25, 8)), QColor(0x4D, 0x54, 0xD1)));
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
}

TEST(ActionMenuTest, KeyboardSkipsHeadingsDividersAndDisabledEntriesAndRunsTheChosenEntryAfterClosing) {
    QWidget window;
    guitest::showActive(window, QSize(300, 200));
    ActionMenu menu(&window);
    QStringList chosen;
    menu.addHeading(QStringLiteral("Alice"));
    menu.addEntry({QStringLiteral("edit"), QStringLiteral("Edit"), false, true, [&] { chosen << "edit"; }});
    menu.addDivider();
    menu.addEntry({QStringLiteral("block"), QStringLiteral("Unavailable"), false, false, [&] { chosen << "x"; }});
    QAction* revoke = menu.addEntry(
        {QStringLiteral("remove"), QStringLiteral("Revoke device"), true, true, [&] { chosen << "revoke"; }});

    EXPECT_TRUE(ActionMenu::isHeading(menu.actions()[0]));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[2]->isSeparator());
    EXPECT_TRUE(ActionMenu::isDestructive(revoke));
    EXPECT_FALSE(ActionMenu::isDestructive(menu.entryLabelled(QStringLiteral("Edit"))));
    EXPECT_EQ(menu.entryLabelled(QStringLiteral("Revoke device")), revoke);

    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    testsupport::spinUntil([&] { return menu.isVisible(); });
    EXPECT_LE(menu.width(), ActionMenu::kDefaultMaxWidth);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), menu.entryLabelled(QStringLiteral("Edit")));
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), revoke);
    EXPECT_TRUE(chosen.isEmpty());
    QTest::keyClick(&menu, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("revoke")});
}

TEST(ActionMenuTest, AnAmpersandOfAnOutsideNameIsShownOnceAndALongLabelIsElided) {
    ActionMenu menu;
    menu.addHeading(externalMnemonicSafeText(QStringLiteral("Tom & Jerry")));
    menu.addEntry({QString(), QString(200, QLatin1Char('W')), false, true, {}});
    const auto labels = menu.findChildren<QLabel*>();
    ASSERT_GE(labels.size(), 2);
    QStringList texts;
    for (const QLabel* label : labels) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Tom & Jerry")));
    for (const QLabel* label : labels) EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), 320);
}

// A menu's card opens under the ⋮ that opened it (`at` is its bottom left
// corner), moved left to end 8 inside the window's edge, above the ⋮ when the
// window has no room below it; always wholly inside the window.
TEST(ActionMenuTest, TheCardOpensUnderItsAnchorWhollyInsideTheWindow) {
    const QRect window(100, 50, 600, 400);
    const QSize card(200, 150);
    constexpr int margin = ActionMenu::kWindowMargin;
    struct Case {
        const char* name;
        QPoint at;
        QSize card;
        QRect expected;
        bool clearOfAnchor;
    };
    const std::vector<Case> cases = {
        {"room below", {300, 100}, card, QRect(300, 100, 200, 150), true},
        {"at the right edge", {650, 100}, card, QRect(500 - margin, 100, 200, 150), true},
        {"at the left edge", {60, 100}, card, QRect(100 + margin, 100, 200, 150), true},
        {"at the bottom", {300, 420}, card, QRect(300, 420 - ActionMenu::kAnchorHeight - 150, 200, 150), true},
        {"at the bottom right", {690, 420}, card, QRect(500 - margin, 420 - ActionMenu::kAnchorHeight - 150, 200, 150), true},
        {"no room above nor below", {300, 240}, QSize(200, 380), QRect(300, 70 - margin, 200, 380), false},
        {"taller than the window", {300, 240}, QSize(200, 500), QRect(300, 50, 200, 500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = ActionMenu::cardPlacement(c.card, c.at, window);
        EXPECT_EQ(placed, c.expected);
        if (c.card.height() <= window.height()) {
            EXPECT_TRUE(window.contains(placed));
        }
        const QRect anchor(c.at.x(), c.at.y() - ActionMenu::kAnchorHeight, ActionMenu::kAnchorHeight, ActionMenu::kAnchorHeight);
        if (c.clearOfAnchor) {
            EXPECT_FALSE(placed.intersects(anchor));
        }
    }
}

// Where pop-ups must stay inside their window (Wayland, where a compositor
// flips one that crosses the output's edge to the other side of where it
// opens), the shadow's margin around the card stays inside the window too:
// in a window that fills the output (tiled, maximised, fullscreen) the menu
// of a ⋮ at the right edge ends at that edge, right under its ⋮, at any scale.
TEST(ActionMenuTest, TheShadowAroundTheCardStaysInsideTheWindowWhereAsked) {
    const QMargins shadow = TessarynThemeData::kMenuShadow;  // 12, 8, 12, 16
    constexpr int margin = ActionMenu::kWindowMargin;
    struct Case {
        const char* name;
        QRect window;
        QPoint at;
        QSize card;
        QRect expected;
    };
    const std::vector<Case> cases = {
        // A tiled window of a 1600 x 1000 output, its ⋮ at 1577..1584 (issue's numbers), and at scale 2.
        {"tiled, the right edge", QRect(0, 0, 1596, 950), {1560, 160}, QSize(190, 180), QRect(1596 - 12 - 190, 160, 190, 180)},
        {"tiled at scale 2, the right edge", QRect(0, 0, 796, 450), {760, 160}, QSize(190, 180), QRect(796 - 12 - 190, 160, 190, 180)},
        {"fullscreen, the bottom right", QRect(0, 0, 1600, 1000), {1560, 980}, QSize(190, 180),
         QRect(1600 - 12 - 190, 980 - ActionMenu::kAnchorHeight - 180, 190, 180)},
        {"room around: where it opens", QRect(0, 0, 960, 640), {400, 100}, QSize(190, 180), QRect(400, 100, 190, 180)},
        {"the left edge", QRect(0, 0, 960, 640), {2, 100}, QSize(190, 180), QRect(12, 100, 190, 180)},
        {"a window just wide enough for the card and its shadow", QRect(0, 0, 214, 640), {100, 100}, QSize(190, 180),
         QRect(12, 100, 190, 180)},
        {"no room below, none above: as low as the shadow lets it", QRect(0, 0, 960, 300), {300, 150}, QSize(190, 200),
         QRect(300, 300 - 16 - 200, 190, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = ActionMenu::cardPlacement(c.card, c.at, c.window, shadow);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.window.contains(placed.marginsAdded(shadow))) << "the menu's window crosses its window's edge";
        // Where there is room, the card keeps at least kWindowMargin from the edges as before.
        if (c.window.width() > c.card.width() + 2 * (shadow.left() + margin)) {
            EXPECT_GE(c.window.right() - placed.right(), margin);
        }
    }
    // Without a margin to keep inside, the card is placed as before.
    EXPECT_EQ(ActionMenu::cardPlacement(QSize(190, 180), {1560, 160}, QRect(0, 0, 1596, 950)),
              QRect(1596 - margin - 190, 160, 190, 180));
}

// Every menu is a white card with a frame, raised by a shadow drawn in a
// transparent margin of its window; its card lies inside the window.
TEST(ActionMenuTest, AMenuIsAFramedCardRaisedByAShadow) {
    TessarynThemeData::install();
    QWidget window;
    guitest::showActive(window, QSize(400, 300));
    ActionMenu menu(&window);
    menu.addEntry({QStringLiteral("edit"), QStringLiteral("Edit"), false, true, {}});
    menu.addEntry({QStringLiteral("delete"), QStringLiteral("Delete"), true, true, {}});
    menu.popupInWindow(window.mapToGlobal(QPoint(360, 40)));
    testsupport::spinUntil([&] { return menu.isVisible(); });
    testsupport::drainEvents();
    const QMargins margins = TessarynThemeData::kMenuShadow;
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(menu.contentsMargins(), margins);
    const QRect card = menu.geometry().marginsRemoved(margins);
    EXPECT_TRUE(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(card));

    const QImage image = menu.grab().toImage();
    const auto at = [&image](int x, int y) { return image.pixelColor(QPoint(x, y) * image.devicePixelRatio()); };
    const int middle = menu.width() / 2;
    EXPECT_EQ(at(0, 0).alpha(), 0);  // the margin's corner: nothing
    EXPECT_GT(at(middle, menu.height() - margins.bottom() + 3).alpha(), 0);  // the shadow under the card
    const QColor frame = at(middle, margins.top());
    EXPECT_EQ(frame.alpha(), 255);
    EXPECT_LT(frame.lightness(), 250);  // the frame's line, not the card's white
    EXPECT_TRUE(guitest::near(at(middle, margins.top() + 4), Qt::white));
    menu.close();
}

// A dangerous (red) entry comes after a divider that sets it apart from the
// entries before it, drawn as a line across the card; consecutive red
// entries share one, and a menu that starts with one, or a group whose
// heading comes right above it, has none.
TEST(ActionMenuTest, ADangerousEntryComesAfterAVisibleDivider) {
    TessarynThemeData::install();
    struct Case {
        const char* name;
        std::vector<bool> destructive;
        QString expected;  // e for an entry, r for a red one, | for a divider, h for a heading
        bool headingFirst = false;
    };
    const Case cases[] = {
        {"one red after two", {false, false, true}, QStringLiteral("ee|r")},
        {"two reds after one", {false, true, true}, QStringLiteral("e|rr")},
        {"a red alone", {true}, QStringLiteral("r")},
        {"no red", {false, false}, QStringLiteral("ee")},
        {"a red under its group's heading", {true, false, true}, QStringLiteral("hre|r"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        guitest::showActive(window, QSize(400, 400));
        ActionMenu menu(&window);
        if (c.headingFirst) menu.addHeading(QStringLiteral("My data"));
        for (size_t i = 0; i < c.destructive.size(); ++i)
            menu.addEntry({QStringLiteral("edit"), QStringLiteral("Entry %1").arg(i), c.destructive[i], true, {}});
        QString shape;
        for (QAction* action : menu.actions())
            shape += action->isSeparator()                 ? u'|'
                     : ActionMenu::isHeading(action)       ? u'h'
                     : ActionMenu::isDestructive(action)   ? u'r'
                                                           : u'e';
        EXPECT_EQ(shape, c.expected);
        menu.popupInWindow(window.mapToGlobal(QPoint(20, 20)));
        testsupport::spinUntil([&] { return menu.isVisible(); });
        testsupport::drainEvents();
        const QImage image = menu.grab().toImage();
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) continue;
            const QRect line = menu.actionGeometry(action);
            ASSERT_GT(line.height(), 0);
            // Some row of the divider's band, across the card, is darker than the card's white.
            bool drawn = false;
            for (int y = line.top(); y <= line.bottom(); ++y) {
                const QColor middle = image.pixelColor(QPoint(line.center().x(), y) * image.devicePixelRatio());
                if (middle.alpha() == 255 && middle.lightness() < 248) drawn = true;
            }
            EXPECT_TRUE(drawn) << "the divider is not drawn";
        }
        menu.close();
    }
}

TEST(TransferCodeViewTest, ShowsTheLinkAsQrCodeAndCopiesTheCodeOnlyThroughTheSensitiveButton) {
    ScopedControlFakes fakes;
    const QString code = QStringLiteral("ABCD1234-EFGH5678-IJKL9012");
    const QString link = QStringLiteral("tessaryn://device-protocol?code=") + code;
    TransferCodeView view(link, code, QStringLiteral("Code"));
    EXPECT_EQ(view.qrCode()->text(), link);
    EXPECT_EQ(view.qrCode()->width(), TransferCodeView::kQrSize);
    EXPECT_EQ(view.codeLabel()->text(), code);
    EXPECT_EQ(view.codeLabel()->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(view.codeLabel()->textFormat(), Qt::PlainText);
    view.copyButton()->click();
    testsupport::drainEvents();
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    EXPECT_EQ(fakes.clipboard->copies[0].value, code);
    EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
}

// The code keeps to one line while the view has room for it.
TEST(TransferCodeViewTest, TheCodeStaysOnOneLineWheneverItFits) {
    ScopedControlFakes fakes;
    const QString code = QStringLiteral("ABCD1234-EFGH5678-IJKL9012-MNOP3456");
    TransferCodeView view(QStringLiteral("tessaryn://device-protocol?code=") + code, code, QStringLiteral("Code"));
    const int lineHeight = QFontMetrics(view.codeLabel()->font()).lineSpacing();
    for (const int width : {960, 640}) {
        guitest::showActive(view, QSize(width, 400));
        EXPECT_LT(view.codeLabel()->height(), 2 * lineHeight) << width;
        EXPECT_TRUE(view.codeLabel()->geometry().right() < view.copyButton()->geometry().left()) << width;
    }
}

}  // namespace
