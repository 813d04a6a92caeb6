// The theme: the named text styles, the palette, the raised button enabled
// and disabled, and the icon font.

#include "gui/theme/TessarynThemeData.h"

#include "gui/app/Route.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { TessarynThemeData::install(); }
};

TEST_F(ThemeTest, TheSixteenNamedTextStyles) {
    const struct {
        const char* name;
        const TextStyle& style;
        const char* family;
        int pixelSize;
        int weight;
        bool italic;
        qreal lineHeight;
    } cases[] = {
        {"title", OstrelFont::title(), "Inter", 48, 700, false, 1.0},
        {"subTitle", OstrelFont::subTitle(), "Inter", 30, 700, false, 1.2},
        {"elementTitle", OstrelFont::elementTitle(), "Inter", 20, 700, false, 1.33},
        {"elementSubTitle", OstrelFont::elementSubTitle(), "Inter", 20, 400, false, 1.2},
        {"bodyNormal", OstrelFont::bodyNormal(), "Inter", 16, 400, false, 1.3},
        {"bodyMedium", OstrelFont::bodyMedium(), "Inter", 16, 500, false, 1.3},
        {"bodySemiBold", OstrelFont::bodySemiBold(), "Inter", 16, 600, false, 1.3},
        {"tableHeader", OstrelFont::tableHeader(), "Inter", 16, 600, false, 1.3},
        {"bodyExtraBold", OstrelFont::bodyExtraBold(), "Inter", 16, 700, false, 1.3},
        {"bodyItalic", OstrelFont::bodyItalic(), "Inter", 16, 400, true, 1.3},
        {"hintRegular", OstrelFont::hintRegular(), "Inter", 14, 400, false, 1.5},
        {"hintMedium", OstrelFont::hintMedium(), "Inter", 14, 500, false, 1.3},
        {"hintItalic", OstrelFont::hintItalic(), "Inter", 14, 400, true, 1.3},
        {"tag", OstrelFont::tag(), "Inter", 14, 600, false, 1.5},
        {"xsSemiBold", OstrelFont::xsSemiBold(), "Inter", 12, 600, false, 1.33},
        {"codeMono", OstrelFont::codeMono(), "Noto Sans Mono", 20, 700, false, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.style.font.family(), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(c.style.font.pixelSize(), c.pixelSize) << c.name;
        EXPECT_EQ(c.style.font.weight(), c.weight) << c.name;
        EXPECT_EQ(c.style.font.italic(), c.italic) << c.name;
        EXPECT_DOUBLE_EQ(c.style.lineHeight, c.lineHeight) << c.name;
        // The face really drawn: the installed family, at that weight and slant.
        const QFontInfo drawn(c.style.font);
        EXPECT_EQ(drawn.family(), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(drawn.weight(), c.weight) << c.name;
        EXPECT_EQ(drawn.italic(), c.italic) << c.name;
    }
    EXPECT_EQ(OstrelFont::tableHeader().font, OstrelFont::bodySemiBold().font);
    EXPECT_EQ(OstrelFont::tableHeader().lineHeight, OstrelFont::bodySemiBold().lineHeight);
}

TEST_F(ThemeTest, PaletteAndDefaultFont) {
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(0x4D, 0x54, 0xD1)) << "primary";
    EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::WindowText), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(palette.color(QPalette::Text), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Inter"));
}

TEST_F(ThemeTest, ARaisedButtonIsPrimaryAtLeast48HighAndHalfTransparentAndDeadWhenDisabled) {
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* enabled = new QPushButton(QStringLiteral("Save"), &window);
    auto* disabled = new QPushButton(QStringLiteral("Save"), &window);
    disabled->setEnabled(false);
    layout->addWidget(enabled);
    layout->addWidget(disabled);
    guitest::showActive(window, QSize(300, 200));

    EXPECT_GE(enabled->height(), 48);
    EXPECT_GE(enabled->sizeHint().height(), 48);
    const QPoint middle(6, enabled->height() / 2);
    EXPECT_TRUE(guitest::near(guitest::pixel(*enabled, middle), TessarynColors::primary))
        << guitest::pixel(*enabled, middle).name().toStdString();
    // #4D54D1 at half opacity over the white page.
    const QColor halfOverWhite((0x4D + 255) / 2, (0x54 + 255) / 2, (0xD1 + 255) / 2);
    const QColor seen = guitest::pixel(window, disabled->mapTo(&window, middle));
    EXPECT_TRUE(guitest::near(seen, halfOverWhite)) << seen.name().toStdString();

    QSignalSpy clicks(disabled, &QPushButton::clicked);
    QTest::mouseClick(disabled, Qt::LeftButton);
    QTest::keyClick(disabled, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 0);
}

// Keyboard focus is a #8DABFF ring round the control with nothing filled
// inside, on a plain tool button (the style's focus frame) as on a raised
// button (the style sheet); it shows only once the keyboard moved the focus:
// a focus given after a mouse press (a screen's first control, a menu's entry
// focused as by Tab when opened with the mouse) shows none.
TEST_F(ThemeTest, FocusIsARingNeverAFillShownOnceTheKeyboardMovedIt) {
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&window);
    auto* tool = new QToolButton;
    tool->setAutoRaise(true);
    tool->setIcon(Icons::icon(u"close", TessarynColors::icon, 24));
    tool->setIconSize(QSize(24, 24));
    tool->setFixedSize(40, 40);
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* raised = new QPushButton(QStringLiteral("Continue"));
    layout->addWidget(tool);
    layout->addWidget(raised);
    guitest::showActive(window, QSize(300, 100));
    const auto at = [&window](QWidget* widget, int x) {
        return guitest::pixel(window, widget->mapTo(&window, QPoint(x, widget->height() / 2)));
    };
    const auto ringed = [&at](QWidget* control) {
        return guitest::near(at(control, 1), TessarynThemeData::kFocusRing, 24);
    };
    const QColor raisedEdge = at(raised, 1);
    EXPECT_TRUE(guitest::near(raisedEdge, TessarynColors::primary, 16)) << raisedEdge.name().toStdString();

    // After a click: the focus given in code, even as Tab gives it, shows no ring.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    for (const Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::TabFocusReason}) {
        for (QWidget* control : std::initializer_list<QWidget*>{tool, raised}) {
            SCOPED_TRACE(testing::Message() << reason << " " << control->metaObject()->className());
            control->clearFocus();
            control->setFocus(reason);
            testsupport::drainEvents();
            ASSERT_TRUE(control->hasFocus());
            EXPECT_FALSE(TessarynThemeData::showsFocusRing(control));
            EXPECT_FALSE(ringed(control));
        }
    }
    // Tab and Backtab: the ring, on either kind of control.
    QTest::keyClick(raised, Qt::Key_Backtab);
    testsupport::drainEvents();
    ASSERT_TRUE(tool->hasFocus());
    EXPECT_TRUE(TessarynThemeData::showsFocusRing(tool));
    EXPECT_TRUE(ringed(tool));
    // Inside the ring: the page's white, not a lavender fill.
    const QColor inside = at(tool, 5);
    EXPECT_TRUE(guitest::near(inside, Qt::white, 6)) << inside.name().toStdString();
    QTest::keyClick(tool, Qt::Key_Tab);
    testsupport::drainEvents();
    ASSERT_TRUE(raised->hasFocus());
    EXPECT_TRUE(ringed(raised));
    EXPECT_FALSE(ringed(tool));

    // A mouse press hides the ring again, the focus staying where it was.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(raised->hasFocus());
    EXPECT_FALSE(TessarynThemeData::showsFocusRing(raised));
    EXPECT_FALSE(ringed(raised));
}

// A page's scrolling area is no stop of Tab (an invisible stop where typed text
// went nowhere): Tab goes from the back arrow to the first field; Page Down
// scrolls the page from whichever control has the focus.
TEST_F(ThemeTest, APagesScrollingAreaIsNoStopOfTabAndScrollsWithPageDown) {
    QWidget window;
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto* page = new Route(QStringLiteral("Page"));
    windowLayout->addWidget(page);
    auto* column = new QVBoxLayout(page);
    auto* back = new QPushButton(QStringLiteral("Back"));
    column->addWidget(back);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    auto* field = new QLineEdit;
    contentLayout->addWidget(field);
    contentLayout->addSpacing(2000);
    area->setWidget(content);
    column->addWidget(area);
    guitest::showActive(window, QSize(400, 300));

    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_TRUE(back->hasFocus());

    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(back, Qt::Key_PageDown);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_PageUp);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

TEST_F(ThemeTest, OutlinedButtonsAre40HighAndTakeTheFullWidth) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outlined = new QPushButton(QStringLiteral("Cancel"), &window);
    TessarynThemeData::setButtonStyle(outlined, ButtonStyle::outlined);
    layout->addWidget(outlined, 0, Qt::AlignLeft);
    guitest::showActive(window, QSize(300, 200));
    EXPECT_EQ(outlined->height(), 40);
    EXPECT_EQ(outlined->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

// A drop-down is drawn as a text field: as tall as the forms' field (with or
// without a label's worth of text in it), the same dark outline, a faded one
// when disabled.
TEST_F(ThemeTest, ADropDownIsAsTallAsATextFieldWithItsOutline) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new FreezeSafeTextField(TextFieldOptions{.text = QStringLiteral("Alice")});
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Perso"), QStringLiteral("Banque Exemple & Associés")});
    auto* disabled = new QComboBox;
    disabled->addItem(QStringLiteral("5 minutes"));
    disabled->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{field, combo, disabled}) layout->addWidget(widget);
    layout->addStretch(1);
    guitest::showActive(window, QSize(360, 260));
    const int fieldHeight = field->lineEdit()->height();
    EXPECT_GE(fieldHeight, 36);
    EXPECT_EQ(combo->height(), fieldHeight);
    EXPECT_EQ(disabled->height(), fieldHeight);
    EXPECT_EQ(combo->sizeHint().height(), field->lineEdit()->sizeHint().height());

    const auto leftEdge = [&window](QWidget* widget) {
        return guitest::pixel(window, widget->mapTo(&window, QPoint(0, widget->height() / 2)));
    };
    EXPECT_TRUE(guitest::near(leftEdge(field->lineEdit()), Qt::black, 40)) << leftEdge(field->lineEdit()).name().toStdString();
    EXPECT_TRUE(guitest::near(leftEdge(combo), Qt::black, 40)) << leftEdge(combo).name().toStdString();
    EXPECT_GT(leftEdge(disabled).lightness(), leftEdge(combo).lightness() + 60) << leftEdge(disabled).name().toStdString();
}

// A drop-down's list is the menus' card, dropped under its field: as wide as
// the field, its margin the menus' shadow margin (offscreen windows are
// composited), the card white from its top to its bottom edge (no band of
// the window's own colour above the first row or below the last), every row
// on it with its text 16 inside the card, the current one on the faint
// lavender. The rows are the style sheet's, not the toolkit's own delegate's.
TEST_F(ThemeTest, ADropDownsListIsTheMenusCardUnderItsField) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("30s"), QStringLiteral("1min"), QStringLiteral("5min"), QStringLiteral("1h")});
    combo->setCurrentIndex(2);
    layout->addWidget(combo);
    layout->addStretch(1);
    guitest::showActive(window, QSize(320, 400));
    combo->showPopup();
    QWidget* list = combo->view()->window();
    testsupport::spinUntil([list] { return list->isVisible(); });
    testsupport::drainEvents();

    EXPECT_NE(list, &window);
    EXPECT_TRUE(list->property("elevated").toBool());
    const QMargins margins = list->contentsMargins();
    EXPECT_EQ(margins, TessarynThemeData::kMenuShadow);
    const QRect card = list->geometry().marginsRemoved(margins);
    const QRect field(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    // (The offscreen platform may move a window by its 2-px frame.)
    EXPECT_NEAR(card.left(), field.left(), 2);
    EXPECT_EQ(card.width(), field.width());
    EXPECT_GE(card.top(), field.bottom());
    EXPECT_LE(card.top(), field.bottom() + 2);

    const QImage shown = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = shown.devicePixelRatio();
    const auto at = [&](int x, int y) { return shown.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
    const QRect inner = QRect(QPoint(0, 0), list->size()).marginsRemoved(margins);
    for (int y : {inner.top() + 2, inner.top() + 6, inner.bottom() - 6, inner.bottom() - 2}) {
        const QColor color = at(inner.center().x(), y);
        EXPECT_EQ(color.alpha(), 255) << "at " << y;
        EXPECT_TRUE(guitest::near(color, Qt::white, 6)) << "at " << y << ": " << qPrintable(color.name());
    }
    EXPECT_TRUE(inner.contains(QRect(combo->view()->mapTo(list, QPoint(0, 0)), combo->view()->size())));
    for (int row = 0; row < combo->count(); ++row) {
        SCOPED_TRACE(row);
        const QRect rect = combo->view()->visualRect(combo->model()->index(row, 0));
        const QRect inList(combo->view()->viewport()->mapTo(list, rect.topLeft()), rect.size());
        EXPECT_TRUE(inner.contains(inList));
        // The first dark pixel of the row's text.
        int textLeft = -1;
        for (int x = inList.left(); x < inList.right() && textLeft < 0; ++x) {
            for (int y = inList.top(); y <= inList.bottom(); ++y) {
                if (at(x, y).lightness() < 100) {
                    textLeft = x;
                    break;
                }
            }
        }
        EXPECT_GE(textLeft - inner.left(), 16);
        EXPECT_LE(textLeft - inner.left(), 19);
        const QColor background = at(inList.right() - 4, inList.center().y());
        if (row == 2) EXPECT_TRUE(guitest::near(background, QColor(0xE9, 0xEA, 0xF8), 8)) << qPrintable(background.name());
        else EXPECT_TRUE(guitest::near(background, Qt::white, 2)) << qPrintable(background.name());
    }
    combo->hidePopup();
}

// A drop-down's value reads in one size, closed and open; its list shows
// every entry where the screen has room (twelve delays, no scroll bar), and
// scrolls only where it has not, its scroll bar inside the card's edge with
// no arrows.
TEST_F(ThemeTest, ADropDownShowsItsValueInOneSizeAndEveryEntryWhereThereIsRoom) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    for (int entry = 1; entry <= 12; ++entry) combo->addItem(QString::number(entry) + QStringLiteral("min"));
    layout->addWidget(combo);
    layout->addStretch(1);
    guitest::showActive(window, QSize(320, 200));
    combo->showPopup();
    QWidget* list = combo->view()->window();
    testsupport::spinUntil([list] { return list->isVisible(); });
    testsupport::drainEvents();
    QAbstractItemView* view = combo->view();
    // The closed field's text and the rows' text: the same size (a row is as
    // high as a plain row in the list's own font, the field's).
    EXPECT_EQ(QFontInfo(view->font()).pixelSize(), QFontInfo(combo->font()).pixelSize());
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.widget = view;
    const QStyledItemDelegate plain;
    const QModelIndex first = combo->model()->index(0, 0);
    EXPECT_EQ(view->itemDelegate()->sizeHint(option, first).height(), plain.sizeHint(option, first).height());
    // All twelve rows inside the list, nothing to scroll.
    for (int row = 0; row < combo->count(); ++row) {
        const QRect rect = view->visualRect(combo->model()->index(row, 0));
        EXPECT_TRUE(view->viewport()->rect().contains(rect)) << row;
    }
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    combo->hidePopup();

    // Where the screen holds fewer rows, the list scrolls: a bar inside the
    // card, no arrow buttons, nothing drawn over the card's right edge.
    for (int entry = 13; entry <= 200; ++entry) combo->addItem(QString::number(entry) + QStringLiteral("min"));
    combo->showPopup();
    testsupport::spinUntil([list] { return list->isVisible(); });
    testsupport::drainEvents();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(bar->isVisible());
    const QRect card = QRect(QPoint(0, 0), list->size()).marginsRemoved(list->contentsMargins());
    const QRect barInList(bar->mapTo(list, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(card.contains(barInList));
    QStyleOptionSlider slider;
    slider.initFrom(bar);
    slider.orientation = Qt::Vertical;
    slider.minimum = bar->minimum();
    slider.maximum = bar->maximum();
    slider.sliderPosition = bar->value();
    slider.pageStep = bar->pageStep();
    EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
    EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSubLine, bar).isEmpty());
    const QImage shown = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = shown.devicePixelRatio();
    // The card's 1-px border on the right, half-way down: the card's outline, not the bar.
    const QColor edge = shown.pixelColor(qRound(card.right() * ratio), qRound(card.center().y() * ratio));
    EXPECT_TRUE(guitest::near(edge, QColor(0xD8, 0xD9, 0xDF), 24)) << qPrintable(edge.name());
    combo->hidePopup();
}

// A raised pop-up casts no shadow over what opened it: a drop-down's list
// none above its card (over its field), a menu opened under its button none
// above, one opened above it none under; the other sides keep theirs.
TEST_F(ThemeTest, APopUpsShadowLeavesWhatOpenedItClear) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("30s"), QStringLiteral("1min")});
    layout->addWidget(combo);
    layout->addStretch(1);
    guitest::showActive(window, QSize(320, 400));
    ASSERT_EQ(TessarynThemeData::menuShadowMargins(), TessarynThemeData::kMenuShadow);
    // The largest alpha in a band of rows of the pop-up's picture, across the card's width.
    const auto darkest = [](QWidget* popup, int top, int bottom) {
        const QImage shown = popup->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal ratio = shown.devicePixelRatio();
        const QRect card = QRect(QPoint(0, 0), popup->size()).marginsRemoved(popup->contentsMargins());
        int alpha = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = card.left() + 10; x < card.right() - 10; x += 4)
                alpha = std::max(alpha, shown.pixelColor(qRound(x * ratio), qRound(y * ratio)).alpha());
        return alpha;
    };
    combo->showPopup();
    QWidget* list = combo->view()->window();
    testsupport::spinUntil([list] { return list->isVisible(); });
    testsupport::drainEvents();
    const QMargins margins = list->contentsMargins();
    EXPECT_EQ(darkest(list, 0, margins.top() - 1), 0);
    EXPECT_GT(darkest(list, list->height() - margins.bottom(), list->height() - 1), 0);
    combo->hidePopup();

    ActionMenu menu(&window);
    menu.addEntry({QStringLiteral("edit"), QStringLiteral("Edit"), false, true, {}});
    menu.addEntry({QStringLiteral("delete"), QStringLiteral("Delete"), true, true, {}});
    // Under a button near the top: it drops down.
    menu.popupInWindow(window.mapToGlobal(QPoint(20, 60)));
    testsupport::spinUntil([&menu] { return menu.isVisible(); });
    testsupport::drainEvents();
    const QMargins menuMargins = menu.contentsMargins();
    EXPECT_EQ(darkest(&menu, 0, menuMargins.top() - 1), 0);
    EXPECT_GT(darkest(&menu, menu.height() - menuMargins.bottom(), menu.height() - 1), 0);
    menu.close();
    // Under a button at the window's bottom: it opens above the button.
    const QPoint low = window.mapToGlobal(QPoint(20, window.height() - 4));
    menu.popupInWindow(low);
    testsupport::spinUntil([&menu] { return menu.isVisible(); });
    testsupport::drainEvents();
    ASSERT_LT(menu.geometry().bottom() - menuMargins.bottom(), low.y());
    EXPECT_EQ(darkest(&menu, menu.height() - menuMargins.bottom(), menu.height() - 1), 0);
    menu.close();
}

// Where a drop-down's list goes. On the screen (X11) the toolkit chose its
// side and height: the list keeps them, as wide as its field from its left
// edge, inside the screen. Where pop-ups stay inside their window (Wayland),
// its whole window (card and shadow) stays inside the field's window: right
// under the field where it fits (never slid up over its field by the
// compositor, as the auto-lock list at scale 2 was), else right above it, else
// on the larger side, shortened to fit.
TEST_F(ThemeTest, ADropDownsListStaysUnderItsFieldInsideItsArea) {
    const QMargins shadow = TessarynThemeData::kMenuShadow;  // 12, 8, 12, 16
    struct Case {
        const char* name;
        QRect field;
        QSize card;
        bool below;
        QRect area;
        bool keptInside;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"screen: below, as the toolkit chose", QRect(100, 100, 150, 40), QSize(150, 300), true, QRect(0, 0, 1600, 1000), false,
         QRect(100, 140, 150, 300)},
        {"screen: above, as the toolkit chose", QRect(100, 900, 150, 40), QSize(150, 300), false, QRect(0, 0, 1600, 1000), false,
         QRect(100, 600, 150, 300)},
        {"screen: wider entries, moved left inside it", QRect(1500, 100, 90, 40), QSize(150, 300), true, QRect(0, 0, 1600, 1000),
         false, QRect(1450, 140, 150, 300)},
        // The auto-lock delay at scale 2 in a tiled window of 796 x 450: its field at 553..778 x 185..216.
        {"window: room below", QRect(553, 185, 226, 32), QSize(226, 200), true, QRect(0, 0, 796, 450), true,
         QRect(553, 217, 226, 200)},
        {"window: no room below, room above", QRect(553, 300, 226, 32), QSize(226, 260), true, QRect(0, 0, 796, 450), true,
         QRect(553, 40, 226, 260)},
        {"window: room on neither side, the larger below", QRect(553, 185, 226, 32), QSize(226, 276), true, QRect(0, 0, 796, 450),
         true, QRect(553, 217, 226, 450 - 16 - 217)},
        {"window: room on neither side, the larger above", QRect(553, 260, 226, 32), QSize(226, 276), true,
         QRect(0, 0, 796, 450), true, QRect(553, 8, 226, 260 - 8)},
        {"window: the right edge", QRect(600, 100, 190, 32), QSize(190, 200), true, QRect(0, 0, 796, 450), true,
         QRect(796 - 12 - 190, 132, 190, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = TessarynThemeData::dropDownListPlacement(
            c.field, c.card, c.below, c.area, c.keptInside ? std::optional<QMargins>(shadow) : std::nullopt);
        EXPECT_EQ(placed, c.expected);
        if (c.keptInside) {
            EXPECT_TRUE(c.area.contains(placed.marginsAdded(shadow)));
            EXPECT_FALSE(placed.intersects(c.field)) << "the list covers its field";
        }
    }
}

// The toolkit's file dialog keeps plain buttons: its default one alone in the
// primary colour, its Cancel not drawn as the app's raised button.
TEST_F(ThemeTest, AFileDialogsCancelIsNotDrawnAsTheMainButton) {
    QFileDialog dialog(nullptr, QStringLiteral("Export"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(QStringLiteral("Tessaryn-export.csv"));
    guitest::showActive(dialog, QSize(700, 480));
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
    QPushButton* save = box->button(QDialogButtonBox::Save);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(save, nullptr);
    const auto inside = [&dialog](QPushButton* button) {
        return guitest::pixel(dialog, button->mapTo(&dialog, QPoint(8, button->height() / 2)));
    };
    EXPECT_FALSE(guitest::near(inside(cancel), TessarynColors::primary, 30)) << inside(cancel).name().toStdString();
    EXPECT_TRUE(guitest::near(inside(save), TessarynColors::primary, 30)) << inside(save).name().toStdString();
}

// A check box has one look, in a form (a QCheckBox) and in a list that paints
// its rows alike: ticked, a solid primary fill (never a pale one that reads
// as disabled); not ticked, the dark border on nothing.
TEST_F(ThemeTest, ACheckBoxLooksTheSameInFormsAndInLists) {
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        QWidget host;
        host.setAutoFillBackground(true);
        auto* box = new QCheckBox(&host);
        box->setChecked(ticked);
        box->setFocusPolicy(Qt::NoFocus);  // the look at rest, no focus ring around it
        guitest::showActive(host, QSize(80, 40));
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        ASSERT_EQ(indicator.size(), QSize(TessarynThemeData::kCheckBoxSize, TessarynThemeData::kCheckBoxSize));
        QImage painted(indicator.size(), QImage::Format_ARGB32);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            TessarynThemeData::paintCheckBox(&painter, painted.rect(), ticked);
        }
        // Inside the box away from the check, and on its left edge.
        for (const QPoint at : {QPoint(4, 4), QPoint(1, 9)}) {
            const QColor form = guitest::pixel(host, indicator.topLeft() + at);
            const QColor list = painted.pixelColor(at);
            EXPECT_TRUE(guitest::near(form, list, 40)) << form.name().toStdString() << " " << list.name().toStdString();
        }
        const QColor fill = guitest::pixel(host, indicator.topLeft() + QPoint(4, 4));
        EXPECT_TRUE(guitest::near(fill, ticked ? TessarynColors::primary : QColor(Qt::white), 30)) << fill.name().toStdString();
    }
}

TEST_F(ThemeTest, TheIconFontHasTheGlyphsTheScreensName) {
    const QFontMetrics metrics(Icons::font(24));
    EXPECT_EQ(QFontInfo(Icons::font(24)).family(), QStringLiteral("Material Icons"));
    for (const QString& name : Icons::names()) {
        const std::optional<char32_t> glyph = Icons::codePoint(name);
        ASSERT_TRUE(glyph.has_value()) << name.toStdString();
        EXPECT_TRUE(metrics.inFontUcs4(*glyph)) << name.toStdString();
    }
    EXPECT_EQ(Icons::codePoint(u"info"), std::optional<char32_t>(0xE88E));
    EXPECT_EQ(Icons::codePoint(u"check_circle"), std::optional<char32_t>(0xE86C));
    EXPECT_EQ(Icons::codePoint(u"warning"), std::optional<char32_t>(0xE002));
    EXPECT_EQ(Icons::codePoint(u"error"), std::optional<char32_t>(0xE000));
    EXPECT_EQ(Icons::codePoint(u"no_such_icon"), std::nullopt);

    // Drawn in the colour asked.
    const QImage image = Icons::pixmap(u"info", TessarynColors::error, 24).toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++coloured;
                EXPECT_TRUE(guitest::near(c, TessarynColors::error, 1));
            }
        }
    }
    EXPECT_GT(coloured, 50);
    EXPECT_TRUE(Icons::pixmap(u"no_such_icon", Qt::red, 24).toImage().pixelColor(12, 12).alpha() == 0);
}

}  // namespace
