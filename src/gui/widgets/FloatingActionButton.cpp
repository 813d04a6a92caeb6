/*
 * Paints a button by hand over the bottom right corner of another widget, as a circle with an icon
 * or, once a label is set, as a pill with text and optional icons. An event filter on the area
 * calls place() when the area is resized or shown, and setLabel calls it after changing the size.
 * The widths summed in setLabel and the positions stepped through in paintEvent describe the same
 * layout and must be changed together.
 */
#include "gui/widgets/FloatingActionButton.h"

#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

FloatingActionButton::FloatingActionButton(QWidget* area, const QString& iconName, const QString& tooltip,
                                           std::function<void()> onPressed)
    : TessarynButton("", std::move(onPressed), QString(), area), m_area(area), m_iconName(iconName), m_tooltip(tooltip) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    if (area) area->installEventFilter(this);
    place();
    raise();
}

void FloatingActionButton::place() {
    // Null when no area was given, or once the area has been destroyed.
    if (!m_area) return;
    // In an area of 400 by 600, the round button goes to x = 400 - 50 - 16 = 334 and y = 600 - 50
    // - 16 = 534. The width is read from the widget because a label makes it wider, so the right
    // edge stays put and the button grows to the left.
    move(m_area->width() - width() - kMargin, m_area->height() - kSize - kMargin);
    raise();
}

namespace {
constexpr int kFloatingIconSize = 24;
constexpr int kFloatingPadding = 16;
constexpr int kFloatingGap = 8;
}  // namespace

void FloatingActionButton::setLabel(const QString& label, const QString& trailingIconName) {
    m_label = label;
    m_trailingIconName = trailingIconName;
    if (m_label.isEmpty()) {
        setFixedSize(kSize, kSize);
        setToolTip(m_tooltip);
        setAccessibleName(m_tooltip);
    } else {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        // Set before measuring: fontMetrics() follows the widget's font, and paintEvent draws the
        // label with that same font.
        setFont(bold);
        // For a label 80 wide with both icons: 16 + 80 + 16 = 112, plus 32 for the leading icon is
        // 144, plus 28 for the trailing one is 172.
        int width = kFloatingPadding + fontMetrics().horizontalAdvance(m_label) + kFloatingPadding;
        if (!m_iconName.isEmpty()) width += kFloatingIconSize + kFloatingGap;
        if (!m_trailingIconName.isEmpty()) width += kFloatingGap + kFloatingIconSize - 4;
        setFixedSize(width, kSize);
        setToolTip(QString());
        setAccessibleName(m_label);
    }
    place();
    update();
}

bool FloatingActionButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    // The event is only observed here, so the area still handles its own resize.
    return TessarynButton::eventFilter(watched, event);
}

void FloatingActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = TessarynColors::primary;
    // The order sets the priority: disabled wins over pressed, and pressed over hovered.
    if (!isEnabled()) fill.setAlphaF(0.5);
    else if (isDown()) fill = fill.darker(115);
    else if (underMouse()) fill = fill.lighter(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (!m_label.isEmpty()) {
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(rect(), radius, radius);
        if (TessarynThemeData::showsFocusRing(this)) {
            painter.setPen(QPen(TessarynColors::onSurface, 2));
            painter.setBrush(Qt::NoBrush);
            // Inset by 1 because a 2-pixel pen is centred on its path; the ring's outer half would
            // otherwise be clipped at the widget's edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
        int x = kFloatingPadding;
        const int top = (height() - kFloatingIconSize) / 2;
        if (!m_iconName.isEmpty()) {
            painter.drawPixmap(x, top, Icons::pixmap(m_iconName, TessarynColors::onPrimary, kFloatingIconSize,
                                                     devicePixelRatioF()));
            x += kFloatingIconSize + kFloatingGap;
        }
        painter.setPen(TessarynColors::onPrimary);
        const int textWidth = fontMetrics().horizontalAdvance(m_label);
        painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_label);
        // Continuing the example: the text starts at 16 + 32 = 48 and ends at 128, and the
        // trailing icon runs from 134 to 158, which leaves 14 before the right edge.
        x += textWidth + kFloatingGap - 2;
        if (!m_trailingIconName.isEmpty())
            painter.drawPixmap(x, top, Icons::pixmap(m_trailingIconName, TessarynColors::onPrimary,
                                                     kFloatingIconSize, devicePixelRatioF()));
        return;
    }
    painter.drawEllipse(rect());
    if (TessarynThemeData::showsFocusRing(this)) {
        painter.setPen(QPen(TessarynColors::onSurface, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const int iconSize = 24;
    const QPixmap glyph = Icons::pixmap(m_iconName, TessarynColors::onPrimary, iconSize, devicePixelRatioF());
    painter.drawPixmap((width() - iconSize) / 2, (height() - iconSize) / 2, glyph);
}
