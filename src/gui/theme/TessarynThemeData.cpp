#include "gui/theme/TessarynThemeData.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

QPalette buildPalette() {
    using namespace TessarynColors;
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? withAlpha(onSurface, 0.38) : onSurface;
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, onPrimary);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::LinkVisited, primary);
        p.setColor(group, QPalette::PlaceholderText, withAlpha(onSurface, 0.6));
        p.setColor(group, QPalette::ToolTipBase, onSurface);
        p.setColor(group, QPalette::ToolTipText, surface);
    }
    return p;
}

// Whether the keyboard moved the focus last (and no mouse press came since),
// and the control that carries the property "focusRing" meanwhile.
class FocusRingTracker final : public QObject {
public:
    static FocusRingTracker& instance() {
        static auto* tracker = new FocusRingTracker;
        return *tracker;
    }
    bool shown() const { return m_shown; }

    void install() {
        if (m_installed) return;
        m_installed = true;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            m_keyboardLast = true;
            // Tab with a single control to go to moves nothing, but asks where the focus is.
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) setShown(true);
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // A move of the keyboard (Tab, Backtab, a shortcut, the arrows of a control that moves
            // the focus as Tab does), not one a click made (a menu opened with the mouse focusing its entry).
            const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
            if (m_keyboardLast &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
                m_shown = true;
            follow();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_keyboardLast = false;
            setShown(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void setShown(bool shown) {
        if (m_shown == shown) return;
        m_shown = shown;
        follow();
    }

    // Moves the property to the focused control (none while the rings are hidden).
    void follow() {
        QWidget* target = m_shown ? QApplication::focusWidget() : nullptr;
        if (target == m_ringed) return;
        if (QWidget* previous = m_ringed.data()) mark(previous, false);
        m_ringed = target;
        if (target) mark(target, true);
    }

    static void mark(QWidget* widget, bool ringed) {
        widget->setProperty("focusRing", ringed);
        // The style sheet reads properties when it polishes.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
        // A list draws its rows in its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->update();
    }

    bool m_installed = false;
    bool m_shown = false;
    bool m_keyboardLast = false;  // the last input was a key (not a mouse press)
    QPointer<QWidget> m_ringed;
};

// The program's connection to the X server, or null off X11.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// What a pop-up tells the window system about itself (X11; nothing
// elsewhere), written on its window before it is mapped: the kind of menu it
// is (_NET_WM_WINDOW_TYPE, EWMH), so that compositors and window managers
// apply their rules for menus (the toolkit leaves its pop-ups ordinary
// windows there); and, while it draws its own shadow, that a compositor adds
// none (_COMPTON_SHADOW 0, honoured by the compositors that read it: theirs
// would be a square round the whole margin, under the card's own).
void declareToWindowSystem(QWidget* popup, bool dropDown, bool ownShadow) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    // Asked of the server once each (a round trip): never at every opening.
    static const xcb_atom_t typeProperty = internAtom(connection, QByteArrayLiteral("_NET_WM_WINDOW_TYPE"));
    static const xcb_atom_t shadowProperty = internAtom(connection, QByteArrayLiteral("_COMPTON_SHADOW"));
    static const xcb_atom_t popupMenu = internAtom(connection, QByteArrayLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU"));
    static const xcb_atom_t dropDownMenu =
        internAtom(connection, QByteArrayLiteral("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"));
    const auto window = xcb_window_t(popup->winId());
    const xcb_atom_t kind = dropDown ? dropDownMenu : popupMenu;
    if (typeProperty != XCB_ATOM_NONE && kind != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, typeProperty, XCB_ATOM_ATOM, 32, 1, &kind);
    if (shadowProperty == XCB_ATOM_NONE) return;
    const uint32_t none = 0;
    if (ownShadow)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, shadowProperty, XCB_ATOM_CARDINAL, 32, 1, &none);
    else
        xcb_delete_property(connection, window, shadowProperty);
}

// The list window of a combo box (the toolkit's own pop-up, a child of the
// combo box), or null.
QComboBox* comboOfList(const QWidget* widget) {
    if (!widget || widget->windowType() != Qt::Popup) return nullptr;
    return qobject_cast<QComboBox*>(widget->parentWidget());
}

// The rows a drop-down's list shows at most before it scrolls: all of any
// list of the screens (the screen's height limits it before that).
constexpr int kDropDownMostRows = 1000;

// Draws a raised pop-up's card and its shadow before the pop-up draws its
// entries: a menu, or the list a combo box drops down.
class MenuElevation final : public QObject {
public:
    static MenuElevation& instance() {
        static auto* elevation = new MenuElevation;
        return *elevation;
    }

    // The look needs a window with an alpha channel: set before the window is made.
    static void apply(QWidget* popup) {
        if (popup->property("elevated").toBool()) return;
        if (popup->testAttribute(Qt::WA_WState_Created) && !popup->testAttribute(Qt::WA_TranslucentBackground)) return;
        popup->setAttribute(Qt::WA_TranslucentBackground);
        popup->setProperty("elevated", true);
        follow(popup);
        popup->installEventFilter(&instance());
        // Before the menu measures itself to open (QMenu::popup, exec).
        if (auto* menu = qobject_cast<QMenu*>(popup)) QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { follow(menu); });
    }

    // The shadow's margin where windows are composited; elsewhere the card
    // fills the window, whose corners outside the card are cut off.
    static void follow(QWidget* menu) {
        if (!menu->property("elevated").toBool()) return;
        const QMargins margins = TessarynThemeData::menuShadowMargins();
        if (menu->contentsMargins() != margins) {
            menu->setContentsMargins(margins);
            // The menu lays its entries out again inside the new margin.
            QEvent styleChange(QEvent::StyleChange);
            QCoreApplication::sendEvent(menu, &styleChange);
        }
        shape(menu);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* popup = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint: paintCard(popup); break;
        case QEvent::Resize: shape(popup); break;
        // The window exists and is not mapped yet.
        case QEvent::Show:
            if (QComboBox* combo = comboOfList(popup)) placeList(popup, combo);
            declareToWindowSystem(popup, comboOfList(popup) != nullptr, shadowed(popup));
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr qreal kRadius = 8;

    static bool shadowed(const QWidget* menu) { return !menu->contentsMargins().isNull(); }

    // The combo box placed its list for the margin it had: the list takes the
    // margin of now, its card as wide as the combo box (or as its entries, when
    // wider) from its left edge, right under it (or right above it, where the
    // screen has no room below), inside the screen.
    static void placeList(QWidget* list, const QComboBox* combo) {
        const QMargins before = list->contentsMargins();
        const QRect placed = list->geometry();
        follow(list);
        const QMargins margins = list->contentsMargins();
        const QRect field(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        const int cardHeight = placed.height() - before.top() - before.bottom();
        const bool below = placed.center().y() > field.center().y();
        const QSize size(placed.width(), cardHeight);
        QRect card;
        if (TessarynThemeData::popupsStayInTheirWindow()) {
            const QWidget* window = combo->window();
            card = TessarynThemeData::dropDownListPlacement(field, size, below,
                                                            QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), margins);
        } else {
            // No screen: nothing to keep the list inside.
            const QScreen* screen = combo->screen();
            const QRect area = screen ? screen->availableGeometry() : field.adjusted(-(1 << 20), -(1 << 20), 1 << 20, 1 << 20);
            card = TessarynThemeData::dropDownListPlacement(field, size, below, area);
        }
        list->setGeometry(card.marginsAdded(margins));
        // A list made shorter keeps its current entry in view.
        if (card.height() < cardHeight) {
            if (auto* view = list->findChild<QAbstractItemView*>()) {
                QMetaObject::invokeMethod(view, [view] { view->scrollTo(view->currentIndex()); }, Qt::QueuedConnection);
            }
        }
    }

    static void shape(QWidget* menu) {
        if (shadowed(menu)) {
            menu->clearMask();
            // The window of a menu already shown keeps its shape otherwise.
            if (QWindow* window = menu->windowHandle(); window && !window->mask().isEmpty()) window->setMask(QRegion());
            return;
        }
        QPainterPath card;
        card.addRoundedRect(QRectF(menu->rect()), kRadius, kRadius);
        menu->setMask(QRegion(card.toFillPolygon().toPolygon()));
    }

    // Where the pop-up's card meets what opened it: a combo box's field, or
    // the point a menu opened at (ActionMenu::popupInWindow), above the card
    // (it dropped down) or under it (it opened upwards); none when it lies
    // elsewhere (a menu at the pointer, moved to stay in the window).
    static std::optional<Qt::Edge> openerSide(const QWidget* popup) {
        const QMargins margins = popup->contentsMargins();
        const QRect card = popup->geometry().marginsRemoved(margins);
        if (const QComboBox* combo = comboOfList(popup)) {
            const QRect field(combo->mapToGlobal(QPoint(0, 0)), combo->size());
            if (field.bottom() <= card.top()) return Qt::TopEdge;
            if (field.top() >= card.bottom()) return Qt::BottomEdge;
            return std::nullopt;
        }
        const QVariant anchor = popup->property(TessarynThemeData::kPopupAnchorProperty);
        if (!anchor.isValid()) return std::nullopt;
        const QPoint at = anchor.toPoint();
        if (at.y() <= card.top() && at.y() >= card.top() - 2) return Qt::TopEdge;
        if (at.y() >= card.bottom()) return Qt::BottomEdge;
        return std::nullopt;
    }

    static void paintCard(QWidget* menu) {
        const QMargins margins = menu->contentsMargins();
        const QRectF card = QRectF(menu->rect()).adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
        QPainter painter(menu);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (shadowed(menu)) {
            // The shadow: rings fading outwards, cast 4 downwards; none on the
            // side where the card touches what opened it (the field above a
            // dropped list, the button under a menu opened above it), whose
            // edge it would darken.
            painter.save();
            const std::optional<Qt::Edge> opener = openerSide(menu);
            if (opener == Qt::TopEdge) painter.setClipRect(QRectF(0, card.top(), menu->width(), menu->height()));
            else if (opener == Qt::BottomEdge) painter.setClipRect(QRectF(0, 0, menu->width(), card.bottom()));
            const int spread = margins.left();
            for (int ring = spread; ring >= 1; --ring) {
                const int alpha = 2 + 18 * (spread - ring) / spread / 2;
                painter.setBrush(QColor(0, 0, 0, alpha));
                painter.drawRoundedRect(card.translated(0, 4).adjusted(-ring, -ring, ring, ring) & QRectF(menu->rect()),
                                        kRadius + ring, kRadius + ring);
            }
            painter.restore();
            painter.setPen(Qt::NoPen);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(card, kRadius, kRadius);
        } else {
            // Nothing composites the window: every pixel of it is opaque (the
            // window's shape cuts the corners), or it would show black.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(menu->rect(), Qt::white);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x2E, 0x38, 0x62, 41), 1));
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
};

// The rows of a combo box's list: the style's rows, in the text of the
// closed field (the combo box hands its own font to its list whenever it
// changes): one size for the value, closed and open.
class DropDownRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};

// Fusion draws keyboard focus as a lavender filled square (tool buttons,
// check boxes, tabs, list rows), which reads as a pressed button. Here it is
// the app's focus ring: #8DABFF, 2 wide, nothing filled inside, drawn only
// while the rings are shown (the keyboard moved the focus).
class TessarynStyle final : public QProxyStyle {
public:
    TessarynStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // A page's scrolling area is no stop of Tab: Tab goes from control to
        // control inside it (each scrolled into view), a click on its blank
        // room still gives it the arrow keys, and its page scrolls with Page
        // Up and Page Down from any control (Route).
        if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->focusPolicy() == Qt::StrongFocus)
            area->setFocusPolicy(Qt::ClickFocus);
        if (auto* menu = qobject_cast<QMenu*>(widget)) MenuElevation::apply(menu);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Its list is raised as the menus are: before its window is made.
            MenuElevation::apply(combo->view()->window());
            // Its rows drawn by the style, so that the style sheet's item rules
            // (room, current row) apply to them (the toolkit's own delegate
            // ignores them), in the menus' text.
            if (combo->itemDelegate() && combo->itemDelegate()->inherits("QComboBoxDelegate"))
                combo->setItemDelegate(new DropDownRowDelegate(combo));
            // Every entry shows where the screen has room (the list scrolls,
            // in the card's look, only where it has not).
            combo->setMaxVisibleItems(kDropDownMostRows);
        }
    }

    // A combo box drops its list down under it (not over it, its entry on the
    // field as Fusion places it), and the list's card is its only frame.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        if (hint == SH_ComboBox_PopupFrameStyle) return QFrame::NoFrame;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        if (!FocusRingTracker::instance().shown()) return;
        if (const auto* radio = qobject_cast<const QRadioButton*>(widget); radio && radio->text().isEmpty()) {
            // A radio button alone (its label elsewhere): a round ring round its round indicator.
            QStyleOptionButton button;
            button.initFrom(radio);
            const QRectF indicator = radio->style()->subElementRect(SE_RadioButtonIndicator, &button, radio);
            const QRectF ring = indicator.adjusted(-3, -3, 3, 3);
            TessarynThemeData::drawFocusRing(*painter, ring, ring.width() / 2);
            return;
        }
        const bool button = qobject_cast<const QAbstractButton*>(widget) != nullptr;
        // Tool buttons give the rectangle 3 inside their edge: the ring goes round the whole button.
        TessarynThemeData::drawFocusRing(*painter, button && widget->inherits("QToolButton") ? QRectF(widget->rect())
                                                                                             : QRectF(option->rect));
    }
};

// The roles' settings, in the order of the theme's table; the keyboard focus
// rings last (the property "focusRing", FocusRingTracker).
const char* const kStyleSheet = R"(
QPushButton {
    background-color: #4D54D1; color: white; border: 2px solid transparent; border-radius: 6px;
    padding: 6px 22px; min-width: 0px; min-height: 32px;
    font-family: "Inter"; font-size: 16px; font-weight: 600;
}
QPushButton:disabled { background-color: rgba(77, 84, 209, 128); color: white; }
QPushButton[buttonStyle="outlined"] {
    background-color: transparent; color: #111111; border: 1px solid rgba(88, 96, 129, 102); border-radius: 6px;
    padding: 0px 16px; min-height: 38px; max-height: 38px; font-weight: 500;
}
QPushButton[buttonStyle="outlined"]:disabled { color: rgba(17, 17, 17, 97); }
QPushButton[buttonStyle="filled"] { background-color: #9694FE; color: white; border-radius: 6px; }
QPushButton[buttonStyle="filled"]:disabled { background-color: rgba(150, 148, 254, 128); }
QPushButton[buttonStyle="text"] {
    background-color: transparent; color: #111111; padding: 6px; min-height: 0px; border-radius: 6px; font-weight: 500;
}
QPushButton[buttonStyle="text"]:disabled { color: rgba(17, 17, 17, 97); }
QPushButton[buttonStyle="text"]:hover, QPushButton[buttonStyle="outlined"]:hover { background-color: rgba(17, 17, 17, 10); }
QPushButton[buttonStyle="floating"] {
    background-color: #8DABFF; color: #111111; border-radius: 28px; padding: 0px; min-width: 52px; min-height: 52px;
}
QPushButton[tessarynButton="filledPurple"] {
    background-color: #4D54D1; color: white; border: 2px solid transparent; border-radius: 6px; padding: 14px;
    min-height: 0px; font-size: 16px; font-weight: 600;
}
QPushButton[tessarynButton="filledPurple"]:disabled { background-color: rgba(77, 84, 209, 128); color: white; }
QPushButton[tessarynButton="filledGrey"], QPushButton[tessarynButton="filledGrey"]:disabled {
    background-color: #EEEEEE; color: #111111; border: 1px solid rgba(46, 56, 98, 26); border-radius: 6px;
    padding: 15px; min-height: 0px; font-size: 16px; font-weight: 600;
}
QPushButton[tessarynButton="outlinedTight"], QPushButton[tessarynButton="outlinedTightSmall"] {
    background-color: transparent; color: #4D54D1; border: 1px solid #4D54D1; border-radius: 6px;
    font-weight: 600;
}
QPushButton[tessarynButton="outlinedTight"] {
    padding: 0px 16px; min-height: 38px; max-height: 38px; min-width: 94px; font-size: 14px;
}
QPushButton[tessarynButton="outlinedTightSmall"] {
    padding: 0px 8px; min-height: 22px; max-height: 22px; font-size: 12px;
}
QPushButton[tessarynButton="outlinedTight"]:disabled, QPushButton[tessarynButton="outlinedTightSmall"]:disabled {
    color: rgba(17, 17, 17, 97); border-color: rgba(17, 17, 17, 31);
}
QPushButton[tessarynButton="outlinedTight"]:hover, QPushButton[tessarynButton="outlinedTightSmall"]:hover {
    background-color: rgba(77, 84, 209, 20);
}
QPushButton[tessarynButton="icon"] {
    background-color: transparent; border: 2px solid transparent; border-radius: 20px; padding: 6px; min-height: 0px;
    min-width: 0px;
}
QPushButton[tessarynButton="icon"]:hover { background-color: rgba(17, 17, 17, 15); }
QPushButton[dialogAction="secondary"], QPushButton[dialogAction="colored"] {
    background-color: transparent; color: #111111; border: 2px solid transparent; border-radius: 6px;
    padding: 6px 12px; min-height: 0px; min-width: 0px; font-size: 15px; font-weight: 600;
}
QPushButton[dialogAction="secondary"]:disabled, QPushButton[dialogAction="colored"]:disabled { color: rgba(17, 17, 17, 97); }
QPushButton[dialogAction="secondary"]:hover, QPushButton[dialogAction="colored"]:hover { background-color: rgba(17, 17, 17, 10); }
QPushButton[dialogAction="main"] {
    background-color: #4D54D1; color: white; border: 2px solid transparent; border-radius: 6px;
    padding: 6px 16px; min-height: 0px; min-width: 0px; font-size: 15px; font-weight: 600;
}
QPushButton[dialogAction="main"]:disabled { background-color: rgba(77, 84, 209, 128); color: white; }
QFileDialog QPushButton, QMessageBox QPushButton {
    background-color: white; color: #111111; border: 1px solid rgba(88, 96, 129, 102); border-radius: 6px;
    padding: 6px 16px; min-height: 0px; font-size: 14px; font-weight: 500;
}
QFileDialog QPushButton:default, QMessageBox QPushButton:default {
    background-color: #4D54D1; color: white; border-color: #4D54D1; font-weight: 600;
}
QFileDialog QPushButton:disabled, QMessageBox QPushButton:disabled {
    background-color: white; color: rgba(17, 17, 17, 97); border-color: rgba(17, 17, 17, 31);
}
QMenu {
    background-color: white; color: #111111; font-family: "Inter"; font-size: 16px; font-weight: 400; padding: 8px 0px;
    border: 1px solid rgba(46, 56, 98, 41); border-radius: 4px;
}
QMenu[elevated="true"] { background: transparent; border: none; }
QMenu::item { padding: 8px 16px; }
QMenu::separator { height: 1px; background: rgba(46, 56, 98, 41); margin: 4px 0px; }
QMenu::item:selected { background-color: rgba(17, 17, 17, 20); }
QRadioButton::indicator {
    width: 16px; height: 16px; border: 2px solid #4D54D1; border-radius: 10px; background: transparent;
}
QRadioButton::indicator:checked {
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 #4D54D1, stop: 0.55 #4D54D1, stop: 0.6 transparent, stop: 1 transparent);
}
QCheckBox::indicator {
    width: 14px; height: 14px; border: 2px solid #111111; border-radius: 4px; background: transparent;
}
QCheckBox::indicator:checked { background-color: #4D54D1; border-color: #4D54D1; image: url(:/assets/theme/checkbox_check.svg); }
QCheckBox[toggleSwitch="true"]::indicator {
    width: 36px; height: 20px; border: none; border-radius: 0px; background: transparent;
    image: url(:/assets/theme/switch_off.svg);
}
QCheckBox[toggleSwitch="true"]::indicator:checked { image: url(:/assets/theme/switch_on.svg); }
*[appBar="true"] { background-color: #EEEEEE; border: none; }
QLabel[appBarTitle="true"] { color: #366CFC; font-family: "Inter"; font-size: 20px; font-weight: 700; }
QToolButton[appBar="true"], *[appBar="true"] QToolButton { color: #366CFC; background: transparent; border: none; }
QTabWidget::pane { border: none; }
QTabBar::tab {
    color: #111111; background: transparent; border: none; border-bottom: 4px solid transparent; padding: 12px 16px 8px 16px;
}
QTabBar::tab:selected { border-bottom: 4px solid #8DABFF; }
QLineEdit, QTextEdit, QPlainTextEdit {
    background: transparent; color: #111111; border: 1px solid black; border-radius: 4px; padding: 8px 12px;
    selection-background-color: #4D54D1; selection-color: white;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 1px solid #111111; }
QLineEdit { lineedit-password-character: 8226; }
QLineEdit[fieldError="true"], QPlainTextEdit[fieldError="true"] { border: 1px solid #E53E3E; }
QComboBox {
    background: white; color: #111111; border: 1px solid black; border-radius: 4px; padding: 8px 36px 8px 12px;
    selection-background-color: #4D54D1; selection-color: white;
}
QComboBox:disabled { color: rgba(17, 17, 17, 97); border-color: rgba(17, 17, 17, 97); }
QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: center right; width: 36px; border: none; }
QComboBox::down-arrow { image: url(:/assets/theme/dropdown_arrow.svg); width: 24px; height: 24px; }
QComboBox::down-arrow:disabled { image: url(:/assets/theme/dropdown_arrow_disabled.svg); }
QComboBox QAbstractItemView {
    background: transparent; color: #111111; border: none; outline: none; padding: 8px 0px;
    selection-background-color: rgba(77, 84, 209, 31); selection-color: #111111;
}
QComboBox QAbstractItemView::item { padding: 8px 12px; background: transparent; color: #111111; }
QComboBox QAbstractItemView::item:selected { background-color: rgba(77, 84, 209, 31); color: #111111; }
QComboBox QAbstractItemView QScrollBar:vertical {
    background: transparent; border: none; width: 10px; margin: 6px 3px 6px 0px;
}
QComboBox QAbstractItemView QScrollBar::handle:vertical {
    background: rgba(17, 17, 17, 61); border-radius: 3px; min-height: 24px;
}
QComboBox QAbstractItemView QScrollBar::add-line:vertical, QComboBox QAbstractItemView QScrollBar::sub-line:vertical {
    height: 0px; border: none; background: none;
}
QComboBox QAbstractItemView QScrollBar::add-page:vertical, QComboBox QAbstractItemView QScrollBar::sub-page:vertical {
    background: none;
}
QLabel[fieldError="true"] { color: #E53E3E; font-size: 12px; font-weight: 600; }
QPushButton:focus { outline: none; }
QPushButton[focusRing="true"] { border-color: #8DABFF; }
QPushButton[buttonStyle="floating"][focusRing="true"] { border-color: #4D54D1; }
QPushButton[tessarynButton="filledPurple"][focusRing="true"] { border-color: #8DABFF; }
QPushButton[tessarynButton="filledGrey"][focusRing="true"] { border-color: #4D54D1; }
QPushButton[tessarynButton="outlinedTight"][focusRing="true"],
QPushButton[tessarynButton="outlinedTightSmall"][focusRing="true"] { border-color: #8DABFF; }
QPushButton[tessarynButton="icon"][focusRing="true"] { border-color: #8DABFF; }
QPushButton[dialogAction="secondary"][focusRing="true"], QPushButton[dialogAction="colored"][focusRing="true"],
QPushButton[dialogAction="main"][focusRing="true"] { border-color: #8DABFF; }
QFileDialog QPushButton[focusRing="true"], QMessageBox QPushButton[focusRing="true"] {
    border: 2px solid #8DABFF; padding: 5px 15px;
}
QComboBox[focusRing="true"] { border: 1px solid #111111; background: #F4F4FC; }
)";

void checkFonts() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    const QStringList families = QFontDatabase::families();
    for (const char* family : {OstrelFont::kInter, OstrelFont::kNotoSansMono, Icons::kFamily}) {
        if (!families.contains(QString::fromLatin1(family))) {
            addLog(QStringLiteral("Font missing: ") + QString::fromLatin1(family) +
                   QStringLiteral(" (texts use a fallback face)"));
        }
    }
}

}  // namespace

ThemeData TessarynThemeData::themeData() {
    ThemeData data;
    data.palette = buildPalette();
    data.styleSheet = QString::fromLatin1(kStyleSheet);
    data.font = OstrelFont::font(OstrelFont::kInter, 14, 400, false, 0.25);
    return data;
}

bool TessarynThemeData::focusRingsShown() { return FocusRingTracker::instance().shown(); }

bool TessarynThemeData::showsFocusRing(const QWidget* widget) {
    return widget && widget->hasFocus() && focusRingsShown();
}

void TessarynThemeData::drawFocusRing(QPainter& painter, const QRectF& area, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kFocusRing, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void TessarynThemeData::install() {
    checkFonts();
    FocusRingTracker::instance().install();
    const ThemeData data = themeData();
    // Once: setting a style again would rebuild and polish every widget.
    static bool fusionSet = false;
    if (!fusionSet) {
        QApplication::setStyle(new TessarynStyle);
        fusionSet = true;
    }
    // A pop-up opens as its card at once: the desktop's rolling and fading
    // effects copy it into an opaque window of their own, its margin black.
    for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo})
        QApplication::setEffectEnabled(effect, false);
    QApplication::setPalette(data.palette);
    QApplication::setFont(data.font);
    if (qApp->styleSheet() != data.styleSheet) qApp->setStyleSheet(data.styleSheet);
}

bool TessarynThemeData::windowsComposited() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    xcb_connection_t* connection = x11Connection();
    if (!connection) return false;
    // The screen of the connection (DISPLAY's ".n"); its manager's selection.
    static const xcb_atom_t selection = [connection] {
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
        free(host);
        return internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screen));
    }();
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return composited;
}

QMargins TessarynThemeData::menuShadowMargins() { return windowsComposited() ? kMenuShadow : QMargins(); }

void TessarynThemeData::followCompositing(QWidget* menu) { MenuElevation::follow(menu); }

bool TessarynThemeData::popupsStayInTheirWindow() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect TessarynThemeData::dropDownListPlacement(QRect field, QSize card, bool below, QRect area,
                                               std::optional<QMargins> keptInside) {
    if (keptInside) area = area.marginsRemoved(*keptInside);
    QRect placed(field.left(), 0, std::max(card.width(), field.width()), card.height());
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (!keptInside) {
        if (below) placed.moveTop(field.bottom() + 1);
        else placed.moveBottom(field.top() - 1);
        return placed;
    }
    const int roomBelow = area.bottom() - field.bottom();
    const int roomAbove = field.top() - area.top();
    if (card.height() <= roomBelow || (card.height() > roomAbove && roomBelow >= roomAbove)) {
        placed.setHeight(std::clamp(roomBelow, 1, card.height()));
        placed.moveTop(field.bottom() + 1);
    } else {
        placed.setHeight(std::clamp(roomAbove, 1, card.height()));
        placed.moveBottom(field.top() - 1);
    }
    return placed;
}

void TessarynThemeData::setBottomBarShadow(QWidget* bar) {
    auto* shadow = new QGraphicsDropShadowEffect(bar);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, -1);
    shadow->setColor(QColor(0, 0, 0, 40));
    bar->setGraphicsEffect(shadow);
}

void TessarynThemeData::paintCheckBox(QPainter* painter, const QRect& rect, bool checked) {
    // The style sheet's indicator: 14 inside a 2-wide border, the check of checkbox_check.svg.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.x() + (rect.width() - kCheckBoxSize) / 2.0, rect.y() + (rect.height() - kCheckBoxSize) / 2.0,
                     kCheckBoxSize, kCheckBoxSize);
    const QColor edge = checked ? TessarynColors::primary : TessarynColors::onSurface;
    painter->setPen(QPen(edge, 2));
    painter->setBrush(checked ? QBrush(TessarynColors::primary) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    if (checked) {
        const QPointF inner = box.topLeft() + QPointF(2, 2);
        QPainterPath check(inner + QPointF(2.5, 7.2));
        check.lineTo(inner + QPointF(5.6, 10.2));
        check.lineTo(inner + QPointF(11.5, 3.8));
        painter->setPen(QPen(TessarynColors::onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
    }
    painter->restore();
}

void TessarynThemeData::setButtonStyle(QPushButton* button, ButtonStyle style) {
    static constexpr const char* kNames[] = {"raised", "outlined", "filled", "text", "floating"};
    button->setProperty("buttonStyle", QString::fromLatin1(kNames[static_cast<int>(style)]));
    if (style == ButtonStyle::outlined) {
        button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    }
    button->style()->unpolish(button);
    button->style()->polish(button);
}
