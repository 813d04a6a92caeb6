#include "gui/widgets/FloatingActionButton.h"

#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

FloatingActionButton::FloatingActionButton(QWidget* area, const QString& iconName, const QString& tooltip,
                                           std::function<void()> onPressed)
    : TessarynButton("", std::move(onPressed), QString(), area), m_area(area), m_iconName(iconName) {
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
    if (!m_area) return;
    move(m_area->width() - kSize - kMargin, m_area->height() - kSize - kMargin);
    raise();
}

bool FloatingActionButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    return TessarynButton::eventFilter(watched, event);
}

void FloatingActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = TessarynColors::primary;
    if (!isEnabled()) fill.setAlphaF(0.5);
    else if (isDown()) fill = fill.darker(115);
    else if (underMouse()) fill = fill.lighter(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    if (hasFocus()) {
        painter.setPen(QPen(TessarynColors::onSurface, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const int iconSize = 24;
    const QPixmap glyph = Icons::pixmap(m_iconName, TessarynColors::onPrimary, iconSize, devicePixelRatioF());
    painter.drawPixmap((width() - iconSize) / 2, (height() - iconSize) / 2, glyph);
}
