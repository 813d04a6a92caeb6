// The button styles, the copy and show/hide buttons and the QR placeholder:
// disabled without a callback, pressed by Enter and Space, the copy story
// handed the sensitive flag, toasts and tooltips in both languages.

#include "gui/widgets/Buttons.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/ValueButtons.h"

#include "gui/theme/TessarynThemeData.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Drives the buttons and their menus with simulated clicks and keys, then checks what a user would
// notice: enabled state, texts, tooltips, colours and which callbacks ran. The tests that need
// layout, focus or pixels put the widgets in a window and show it first; the copy and show/hide
// tests work on a button that stays unshown. Copy tests set up recording fakes before the press
// and drain the event queue after it, then read what the fakes noted. For the menus, a helper
// turns a picture of a menu into column positions, so two menus can be compared.
struct ButtonStyleCase {
    const char* name;
    // Builds a button around the given press callback; an empty one must give a disabled button.
    // The caller gets a plain pointer with no parent, so it has to put the button in a layout or
    // delete it.
    std::function<TessarynButton*(std::function<void()>)> make;
};

TEST(ButtonsTest, EachStyleIsDisabledWithoutCallbackAndPressedByEnterSpaceAndClick) {
    // The name serves twice: as the trace label and as the exact value expected in the button's
    // "tessarynButton" property, so renaming a case breaks the comparison below.
    const std::vector<ButtonStyleCase> cases = {
        {"filledPurple", [](auto f) { return new FilledPurpleButton(std::move(f), QStringLiteral("Save")); }},
        {"filledGrey", [](auto f) { return new FilledGreyButton(std::move(f), QStringLiteral("Cancel")); }},
        {"outlinedTight", [](auto f) { return new OutlinedTightColoredButton(std::move(f), QStringLiteral("Edit")); }},
        {"outlinedTightSmall",
         [](auto f) { return new OutlinedTightSmallColoredButton(std::move(f), QStringLiteral("Add")); }},
    };
    for (const ButtonStyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        int presses = 0;
        TessarynButton* live = c.make([&] { ++presses; });
        TessarynButton* dead = c.make(nullptr);
        layout->addWidget(live);
        layout->addWidget(dead);
        guitest::showActive(window, QSize(300, 200));
        EXPECT_EQ(live->property("tessarynButton").toString(), QString::fromLatin1(c.name));
        EXPECT_TRUE(live->isEnabled());
        EXPECT_FALSE(dead->isEnabled());

        // Return, Space and a left click count one press apiece, which makes the 3 below; a key
        // that fired twice or was ignored would change the sum.
        live->setFocus();
        QTest::keyClick(live, Qt::Key_Return);
        QTest::keyClick(live, Qt::Key_Space);
        QTest::mouseClick(live, Qt::LeftButton);
        EXPECT_EQ(presses, 3);
        QTest::mouseClick(dead, Qt::LeftButton);
        QTest::keyClick(dead, Qt::Key_Return);
        EXPECT_EQ(presses, 3);
    }
}

TEST(ButtonsTest, HeightsOfTheOutlinedStylesAndThePurpleDisabledAtHalfOpacity) {
    TessarynThemeData::install();
    QWidget window;
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* tight = new OutlinedTightColoredButton([] {}, QStringLiteral("Go"));
    auto* small = new OutlinedTightSmallColoredButton([] {}, QStringLiteral("Go"));
    auto* purple = new FilledPurpleButton(nullptr, QStringLiteral("Disabled"));
    auto* grey = new FilledGreyButton(nullptr, QStringLiteral("Disabled"));
    // Left alignment keeps each button at its own width instead of stretching it across the
    // layout. The casts give the braced list a single element type, as the four pointer types
    // differ.
    for (QWidget* button : {static_cast<QWidget*>(tight), static_cast<QWidget*>(small), static_cast<QWidget*>(purple),
                            static_cast<QWidget*>(grey)})
        layout->addWidget(button, 0, Qt::AlignLeft);
    guitest::showActive(window, QSize(400, 400));
    EXPECT_EQ(tight->height(), 40);
    EXPECT_GE(tight->width(), 128);
    EXPECT_EQ(small->height(), 24);
    // #4D54D1 at half opacity over the white window.
    const auto at = [&](QWidget* button) {
        // Reads the pixel from the window, not from the button, so that a translucent button is
        // seen blended with the white behind it. The point is centred across but just 4 below the
        // top edge, to keep off the text.
        return guitest::pixel(window, button->mapTo(&window, QPoint(button->width() / 2, 4)));
    };
    // Each channel is averaged with 255: 0x4D is 77 and (77 + 255) / 2 = 166 = 0xA6; 0x54 gives
    // 169.5, near 0xA9; 0xD1 gives 232 = 0xE8. The tolerance of 3 absorbs rounding.
    EXPECT_TRUE(guitest::near(at(purple), QColor(0xA6, 0xA9, 0xE8), 3)) << at(purple).name().toStdString();
    // The grey one keeps its colour when disabled.
    EXPECT_TRUE(guitest::near(at(grey), QColor(0xEE, 0xEE, 0xEE), 3)) << at(grey).name().toStdString();
}

TEST(ButtonsTest, TheQrButtonNeverReacts) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* qr = new QRButton;
    layout->addWidget(qr);
    guitest::showActive(window, QSize(200, 200));
    int clicks = 0;
    QObject::connect(qr, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(qr, Qt::LeftButton);
    qr->setFocus();
    QTest::keyClick(qr, Qt::Key_Return);
    QTest::keyClick(qr, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(qr->isEnabled());
    EXPECT_EQ(qr->text(), QStringLiteral("Scan"));
}

// The add-field button opens its menu under itself, one entry per field kind
// with "&" shown as typed, runs the chosen entry only, and closes on a second press.
TEST(ButtonsTest, TheAddFieldMenuRunsTheChosenEntry) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QStringList chosen;
    auto* add = new AddFieldButton({{QStringLiteral("Note"), [&] { chosen << QStringLiteral("note"); }},
                                    {QStringLiteral("Login & password"), [&] { chosen << QStringLiteral("login"); }}});
    layout->addWidget(add);
    layout->addStretch(1);
    guitest::showActive(window, QSize(300, 300));
    QTest::mouseClick(add, Qt::LeftButton);
    QMenu* menu = add->menu();
    ASSERT_TRUE(menu->isVisible());
    // The menu's card (inside the margin that holds its shadow) opens under the button.
    EXPECT_GE(menu->pos().y() + menu->contentsMargins().top(), add->mapToGlobal(QPoint(0, add->height())).y());
    ASSERT_EQ(menu->actions().size(), 2);
    // Qt reads a single "&" in an action's text as the mark of a shortcut letter and hides it;
    // doubled, it is drawn as one.
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Login && password"));
    menu->actions()[1]->trigger();
    testsupport::drainEvents();  // an entry runs once its menu has closed
    EXPECT_EQ(chosen, QStringList{QStringLiteral("login")});
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    // This press falls while the menu is open, so it must close the menu and not open it again at
    // once; nothing is added to the chosen list.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("login")});
}

// Where each row of a shown menu starts to draw, from its card's left edge:
// its icon, then its label (the first dark pixels after a gap).
std::vector<std::pair<int, int>> rowColumns(QMenu& menu) {
    const QImage image = menu.grab().toImage();
    // The picture is in device pixels and the action geometry in logical ones: at a ratio of 2,
    // logical x 10 is read at pixel 20.
    const qreal ratio = image.devicePixelRatio();
    const int cardLeft = menu.contentsMargins().left();
    const auto dark = [&](int x, const QRect& row) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (image.pixelColor(qRound(x * ratio), qRound(y * ratio)).lightness() < 128) return true;
        return false;
    };
    std::vector<std::pair<int, int>> columns;
    for (QAction* action : menu.actions()) {
        const QRect row = menu.actionGeometry(action);
        // -1 means not found. The first dark column is taken for the icon whatever it is, so a row
        // without an icon would report its label there.
        int icon = -1;
        int label = -1;
        int gap = 0;
        // Scans left to right and stops at the label. With the card at 12, a first dark column at
        // 28 gives icon 16; if the icon ends at 43 and light columns run up to 63, the dark one at
        // 64 gives label 52. A light run shorter than 6 is taken as part of the icon.
        for (int x = row.left(); x < row.right() && label < 0; ++x) {
            if (!dark(x, row)) {
                ++gap;
                continue;
            }
            if (icon < 0) icon = x - cardLeft;
            else if (gap >= 6) label = x - cardLeft;
            gap = 0;
        }
        columns.emplace_back(icon, label);
    }
    return columns;
}

// "Add a field" opens one of the screens' menus: the rows of the ⋮ menus
// (their icon 16 inside the card, their label at the same place), the same
// card and margin.
TEST(ButtonsTest, TheAddFieldMenuIsDrawnAsTheOtherMenus) {
    TessarynThemeData::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* add = new AddFieldButton({{QStringLiteral("Url"), {}, QStringLiteral("link")},
                                    {QStringLiteral("Note"), {}, QStringLiteral("note")}});
    layout->addWidget(add);
    layout->addStretch(1);
    guitest::showActive(window, QSize(400, 400));

    QTest::mouseClick(add, Qt::LeftButton);
    QMenu* menu = add->menu();
    testsupport::spinUntil([menu] { return menu->isVisible(); });
    testsupport::drainEvents();
    const auto addField = rowColumns(*menu);
    const QMargins addFieldMargins = menu->contentsMargins();
    menu->close();

    // Parented to the window yet on the stack: being declared after the window it is destroyed
    // first, which takes it off the window's children before the window deletes them.
    ActionMenu rowMenu(&window);
    rowMenu.addEntry({QStringLiteral("link"), QStringLiteral("Url"), false, true, {}});
    rowMenu.addEntry({QStringLiteral("note"), QStringLiteral("Note"), false, true, {}});
    rowMenu.popupInWindow(window.mapToGlobal(QPoint(20, 100)));
    testsupport::spinUntil([&rowMenu] { return rowMenu.isVisible(); });
    testsupport::drainEvents();
    const auto row = rowColumns(rowMenu);
    rowMenu.close();

    ASSERT_EQ(row.size(), 2u);
    // Ranges rather than exact values, as a glyph may start a little inside the box it is given.
    EXPECT_GE(row[0].first, 16);
    EXPECT_LE(row[0].first, 18);
    EXPECT_GE(row[0].second, 52);
    EXPECT_LE(row[0].second, 55);
    EXPECT_EQ(addField, row);
    EXPECT_EQ(addFieldMargins, rowMenu.contentsMargins());
    EXPECT_EQ(menu->actions().size(), 2);
}

struct ClipboardCopyCase {
    AppLanguage language;
    bool fails;
    QString tooltip;
    QString toast;
};

TEST(ClipboardButtonTest, HandsTheSensitiveFlagAndShowsTheOutcomeInBothLanguages) {
    const std::vector<ClipboardCopyCase> cases = {
        {AppLanguage::english, false, "Copy password", "success: password copied to clipboard"},
        {AppLanguage::english, true, "Copy password", "error: Could not copy content to clipboard."},
        {AppLanguage::french, false, "Copier le mot de passe", "success: mot de passe copié dans le presse-papier"},
        {AppLanguage::french, true, "Copier le mot de passe", "error: La copie dans le presse-papier a échoué."},
    };
    for (const ClipboardCopyCase& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // The language is in force before the button is made, and the fakes are new in each turn,
        // so the counts below start from nothing.
        guitest::ScopedLanguage language(c.language);
        ScopedControlFakes fakes;
        fakes.clipboard->fails = c.fails;
        const QString label =
            c.language == AppLanguage::french ? QStringLiteral("mot de passe") : QStringLiteral("password");
        ClipboardButton button(QStringLiteral("s3cr3t"), label, true);
        EXPECT_EQ(button.toolTip(), c.tooltip);
        EXPECT_EQ(button.accessibleName(), c.tooltip);
        button.click();
        testsupport::drainEvents();
        // One copy is expected in the failing cases too: the fake notes the attempt even when it
        // reports a failure.
        ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
        EXPECT_EQ(fakes.clipboard->copies[0].value, QStringLiteral("s3cr3t"));
        EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.toast});
        EXPECT_TRUE(button.isEnabled());  // usable again after a failure
    }
}

TEST(ClipboardButtonTest, AWebAddressIsCopiedWithTheFlagClearAndTheLabelledFormShowsItsText) {
    ScopedControlFakes fakes;
    ClipboardButton button(QStringLiteral("https://example.org"), QStringLiteral("website"), false,
                           QStringLiteral("Copy the link"));
    EXPECT_EQ(button.text(), QStringLiteral("Copy the link"));
    EXPECT_FALSE(button.toolTip().contains(QStringLiteral("example.org")));
    button.click();
    testsupport::drainEvents();
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    EXPECT_FALSE(fakes.clipboard->copies[0].isSensitive);
}

TEST(ObscureTextButtonTest, FlipsTheFlagAndItsTooltipInBothLanguages) {
    struct Case {
        AppLanguage language;
        QString show;
        QString hide;
    };
    for (const Case& c : {Case{AppLanguage::english, "Show password", "Hide password"},
                          Case{AppLanguage::french, "Montrer le mot de passe", "Cacher le mot de passe"}}) {
        guitest::ScopedLanguage language(c.language);
        // Declared before the button, which writes to it on a click and follows it afterwards, so
        // the flag outlives the button.
        ObservableValue<bool> obscured(true);
        const QString label =
            c.language == AppLanguage::french ? QStringLiteral("mot de passe") : QStringLiteral("password");
        ObscureTextButton button(obscured, 24, label);
        EXPECT_EQ(button.toolTip(), c.show);
        button.click();
        EXPECT_FALSE(obscured.value());
        EXPECT_EQ(button.toolTip(), c.hide);
        obscured.setValue(true);  // the caller's flag drives the look
        EXPECT_EQ(button.toolTip(), c.show);
    }
    // With no label there is nothing to put in a tooltip, but a screen reader still needs some
    // name for the button.
    ObservableValue<bool> obscured(false);
    ObscureTextButton unnamed(obscured);
    EXPECT_TRUE(unnamed.toolTip().isEmpty());
    EXPECT_FALSE(unnamed.accessibleName().isEmpty());
}

}  // namespace
