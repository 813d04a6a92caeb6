/*
 * Menu rows here are widgets, each handed to QMenu as the default widget of a QWidgetAction, so
 * the menu keeps its own keyboard handling while the rows do their own drawing. QMenu decides
 * which action is active, and the rows repaint on its hovered signal. A click on a row triggers
 * its action; that closes the menu, and the entry's callback runs later from the event loop. What
 * an action is (red entry, heading, label) is kept in dynamic properties on it. Placement is
 * separate and static: popupInWindow measures a menu, cardPlacement computes where its card goes,
 * and it works for a plain QMenu too.
 */
#include "gui/widgets/ActionMenu.h"

#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Dynamic property names written by addEntry and addHeading and read back by isDestructive,
// isHeading and entryLabelled. A divider gets none of them.
const char* const kActionMenuDestructiveKey = "tessarynDestructive";
const char* const kActionMenuHeadingKey = "tessarynHeading";
const char* const kActionMenuLabelKey = "tessarynLabel";
const QColor kActionMenuHeadingGrey{0x6B, 0x6B, 0x6B};

// A row's label: its lines cut with "…" at the width the menu really gives
// (the menu's frame and a narrow window may give less than the row asked
// for), never cut in the middle of a letter.
class ElidedLinesLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout make the label narrower than its text; with QLabel's
    // own hint the text would hold the row wide and paintEvent would have nothing to cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's drawing: each line is elided on its own at the current width, and the
    // block of lines is centred vertically. With a line spacing of 18, two lines in a 48-high area
    // start at (48 - 36) / 2 = 6.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        const QRect area = contentsRect();
        const QStringList lines = text().split(QLatin1Char('\n'));
        const int lineHeight = fontMetrics().lineSpacing();
        int top = area.top() + (area.height() - lineHeight * int(lines.size())) / 2;
        for (const QString& line : lines) {
            painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
            top += lineHeight;
        }
    }
};

// One row: draws its own highlight while its action is the menu's active one.
class ActionMenuRow : public QWidget {
public:
    // The action's enabled state is read while the row is built, so it has to be set before. A
    // picture is used only when iconName is empty.
    ActionMenuRow(QMenu* menu, QAction* action, const QString& iconName, const QString& label, const QColor& color,
                  const QFont& font, int maxWidth, const QString& iconBadge = {}, const QString& afterIcon = {},
                  const QIcon& picture = {})
        : m_menu(menu), m_action(action) {
        const QFontMetrics metrics(font);
        QString shown = label;
        // The label is painted as plain text, which does not interpret mnemonics, so the doubled
        // ampersand is undone by hand.
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // One line normally stays at 48; two lines of spacing 20 need 2 * 20 + 12 = 52, and the
        // row grows.
        setFixedHeight(std::max(ActionMenu::kRowHeight, int(lines.size()) * metrics.lineSpacing() + 12));
        setMaximumWidth(maxWidth);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 24, 0);
        row->setSpacing(12);
        const bool hasIcon = !iconName.isEmpty() || !picture.isNull();
        // Width left for the label: the side margins go off, and 36 for an icon (24 plus the
        // spacing of 12). At a maximum of 320 that leaves 244 with an icon, 280 without.
        int room = maxWidth - 16 - 24 - (hasIcon ? 36 : 0);
        if (hasIcon) {
            auto* icon = new QLabel;
            icon->setPixmap(iconName.isEmpty() ? picture.pixmap(QSize(24, 24), qApp ? qApp->devicePixelRatio() : 1.0)
                                               : iconPixmap(iconName, color, iconBadge));
            icon->setFixedSize(24, 24);
            if (!iconBadge.isEmpty()) icon->setAccessibleName(iconBadge.trimmed());
            row->addWidget(icon);
        }
        if (!afterIcon.isEmpty()) {
            auto* after = new QLabel(afterIcon);
            after->setTextFormat(Qt::PlainText);
            after->setFont(OstrelFont::hintMedium().font);
            QPalette palette = after->palette();
            palette.setColor(QPalette::WindowText, color);
            after->setPalette(palette);
            row->addWidget(after);
            room -= QFontMetrics(after->font()).horizontalAdvance(afterIcon) + 12;
        }
        auto* text = new ElidedLinesLabel;
        text->setTextFormat(Qt::PlainText);
        text->setFont(font);
        QPalette palette = text->palette();
        // Set without a colour group, the colour holds for the disabled state too, so a disabled
        // row shows exactly the colour it was given, with any fading already in its alpha.
        palette.setColor(QPalette::WindowText, color);
        text->setPalette(palette);
        QStringList elided;
        // This first cut limits the width the row asks for; ElidedLinesLabel cuts again when
        // painting if the menu gives it less.
        for (const QString& line : lines) elided.append(metrics.elidedText(line, Qt::ElideRight, room));
        text->setText(elided.join(QLatin1Char('\n')));
        if (!action->isEnabled()) text->setEnabled(false);
        row->addWidget(text, 1);
        // Every row repaints when the active action changes, so the one left loses its highlight
        // as the new one gains it.
        QObject::connect(menu, &QMenu::hovered, this, [this] { update(); });
    }

protected:
    // The highlight follows the menu's active action, not the pointer, so moving with the arrow
    // keys shows it as well.
    void paintEvent(QPaintEvent*) override {
        if (!m_action->isEnabled() || m_menu->activeAction() != m_action) return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(17, 17, 17, 20));
    }
    // Triggering the action directly does not make QMenu hide itself; the connection in
    // ActionMenu's constructor closes it.
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_action->isEnabled()) m_action->trigger();
    }

private:
    // The glyph, with the badge's text on an orange disc over its top right corner.
    static QPixmap iconPixmap(const QString& iconName, const QColor& color, const QString& badge) {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        QPixmap pixmap = Icons::pixmap(iconName, color, 24, ratio);
        if (badge.isEmpty()) return pixmap;
        pixmap = pixmap.copy();
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The top right quarter of the 24-square icon; the badge's font is set to 10 pixels to
        // suit this 12-wide disc.
        const QRectF disc(12, 0, 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TessarynColors::warning);
        painter.drawEllipse(disc);
        QFont font = OstrelFont::xsSemiBold().font;
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, badge.trimmed());
        return pixmap;
    }

    // Neither pointer is owned: the action owns this row as its default widget, and the menu is
    // the action's parent.
    QMenu* m_menu;
    QAction* m_action;
};

}  // namespace

ActionMenu::ActionMenu(QWidget* parent) : QMenu(parent) {
    setMaximumWidth(m_maxWidth);
    connect(this, &QMenu::triggered, this, [this](QAction*) { close(); });
    connect(this, &QMenu::hovered, this, [this] { update(); });
}

QAction* ActionMenu::addEntry(Entry entry) {
    // A dangerous entry is set apart from the entries before it (a heading
    // above it already sets its group apart).
    if (entry.destructive) {
        // Only the last action counts: a red entry after a normal one gets a divider, a second red
        // one right after it does not, nor does one that opens the menu.
        const QList<QAction*> before = actions();
        if (!before.isEmpty() && !before.back()->isSeparator() && !isDestructive(before.back()) &&
            !isHeading(before.back()))
            addDivider();
    }
    auto* action = new QWidgetAction(this);
    action->setText(entry.label);
    action->setEnabled(entry.enabled);
    action->setProperty(kActionMenuDestructiveKey, entry.destructive);
    action->setProperty(kActionMenuLabelKey, entry.label);
    // Alpha 97 of 255 is about 38 % opacity, the look of a disabled entry.
    QColor color = entry.destructive ? TessarynColors::error
                                     : (entry.enabled ? TessarynColors::icon : QColor(0x32, 0x32, 0x32, 97));
    // A disabled red entry keeps its colour at the disabled opacity.
    if (entry.destructive && !entry.enabled) color.setAlpha(97);
    action->setDefaultWidget(new ActionMenuRow(this, action, entry.iconName, entry.label, color,
                                               OstrelFont::bodyNormal().font, m_maxWidth, entry.iconBadge, entry.afterIcon,
                                               entry.picture));
    // An entry without a callback still closes the menu when chosen. The queued call is bound to
    // the menu, so it is dropped if the menu is destroyed first.
    if (entry.onSelected) {
        connect(action, &QAction::triggered, this, [this, onSelected = std::move(entry.onSelected)] {
            // Run once the menu has closed, so the callback may open a dialog.
            QMetaObject::invokeMethod(this, onSelected, Qt::QueuedConnection);
        });
    }
    addAction(action);
    return action;
}

QAction* ActionMenu::addHeading(const QString& text) {
    auto* action = new QWidgetAction(this);
    action->setText(text);
    // Being disabled is what keeps a heading from being highlighted or triggered by its row.
    action->setEnabled(false);
    action->setProperty(kActionMenuHeadingKey, true);
    action->setProperty(kActionMenuLabelKey, text);
    action->setDefaultWidget(
        new ActionMenuRow(this, action, QString(), text, kActionMenuHeadingGrey, OstrelFont::hintMedium().font, m_maxWidth));
    addAction(action);
    return action;
}

QAction* ActionMenu::addDivider() { return addSeparator(); }

void ActionMenu::setMaxWidth(int width) {
    m_maxWidth = width;
    setMaximumWidth(width);
}

// Compares the stored full label, not the elided text on screen. The first match in menu order
// wins, and headings are searched too.
QAction* ActionMenu::entryLabelled(const QString& label) const {
    for (QAction* action : actions()) {
        if (action->property(kActionMenuLabelKey).toString() == label) return action;
    }
    return nullptr;
}

// False for null and for an action without the property, so any action of a menu can be passed.
bool ActionMenu::isDestructive(const QAction* action) { return action && action->property(kActionMenuDestructiveKey).toBool(); }

bool ActionMenu::isHeading(const QAction* action) { return action && action->property(kActionMenuHeadingKey).toBool(); }

// Example: window 400 x 600 at (0, 0), card 200 x 150, at (300, 500), no margins around. The
// usable area becomes 8 to 391 across and 8 to 591 down. The card would end at x 499, so it moves
// left to start at 192; it would end at y 649, so it goes above, ending at 500 - 40 - 1 = 459 and
// starting at 310.
QRect ActionMenu::cardPlacement(QSize card, QPoint at, QRect window, QMargins around) {
    // A little off the window's edges, when the window is large enough for it;
    // what the menu's window adds around the card stays inside the window too.
    const int left = std::max(kWindowMargin, around.left());
    const int right = std::max(kWindowMargin, around.right());
    const int top = std::max(kWindowMargin, around.top());
    const int bottom = std::max(kWindowMargin, around.bottom());
    // Width and height are each tried in two steps: the larger margins first, then only what
    // `around` needs. If neither fits, the window's full extent is used on that axis.
    if (window.width() > card.width() + left + right) window.adjust(left, 0, -right, 0);
    else if (window.width() >= card.width() + around.left() + around.right())
        window.adjust(around.left(), 0, -around.right(), 0);
    if (window.height() > card.height() + top + bottom) window.adjust(0, top, 0, -bottom);
    else if (window.height() >= card.height() + around.top() + around.bottom())
        window.adjust(0, around.top(), 0, -around.bottom());
    QRect placed(at, card);
    if (placed.right() > window.right()) placed.moveRight(window.right());
    if (placed.bottom() > window.bottom()) {
        const int aboveBottom = at.y() - kAnchorHeight - 1;
        if (aboveBottom - card.height() + 1 >= window.top()) placed.moveBottom(aboveBottom);
        else placed.moveBottom(window.bottom());
    }
    // Left and top are corrected last so that they win: a card larger than the window starts at
    // its top left and runs over the right or bottom edge.
    if (placed.left() < window.left()) placed.moveLeft(window.left());
    if (placed.top() < window.top()) placed.moveTop(window.top());
    return placed;
}

void ActionMenu::popupInWindow(QMenu* menu, const QPoint& at) {
    const QWidget* parent = menu->parentWidget();
    if (!parent) {
        menu->popup(at);
        return;
    }
    const QWidget* window = parent->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    // The menu's window is its card and, where windows are composited, the
    // shadow's margin around it (set when the style polishes it and followed
    // at each opening).
    menu->ensurePolished();
    // Must come before the margins and the size hint are read, since it can change both.
    TessarynThemeData::followCompositing(menu);
    const QMargins margins = menu->contentsMargins();
    // The hint covers the menu's whole window, so the margins are taken off to get the card that
    // cardPlacement works with.
    const QSize size = menu->sizeHint();
    const QRect card = cardPlacement(size.shrunkBy(margins), at, windowRect,
                                     TessarynThemeData::popupsStayInTheirWindow() ? margins : QMargins());
    // Its card casts no shadow over what opened it.
    menu->setProperty(TessarynThemeData::kPopupAnchorProperty, at);
    // popup() takes the corner of the window, not of the card: with margins of 12 left and 8 top,
    // a card meant for (192, 310) is opened at (180, 302).
    menu->popup(card.topLeft() - QPoint(margins.left(), margins.top()));
}
