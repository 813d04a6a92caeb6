/*
 * Turns a left click, or Enter and Space when focusable, into one call of tap. A press sets
 * m_pressed and the matching release clears it, so a release without a press here does nothing.
 * Focus ring changes arrive as a dynamic property, which is passed on as a signal and triggers a
 * repaint.
 */
#include "gui/widgets/ClickableArea.h"

#include "gui/theme/TessarynThemeData.h"

#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ClickableArea::ClickableArea(std::function<void()> onTap, QWidget* child, const QString& tooltip, bool focusable,
                             QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
        // Clicks on the child are the area's.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
    if (!tooltip.isEmpty()) setAccessibleName(tooltip);
}

void ClickableArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press keeps it from going on to the parent widget.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClickableArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before tap, since the callback may delete this area and no member may be touched
        // afterwards. A release outside still clears it but does not tap.
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ClickableArea::keyPressEvent(QKeyEvent* event) {
    // An area built as not focusable leaves these keys to the base class.
    if (focusPolicy() != Qt::NoFocus && !event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ClickableArea::event(QEvent* event) {
    // Qt sends this event when setProperty changes "focusRing". The event still goes to QWidget,
    // so nothing is swallowed.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "focusRing") {
        emit focusRingChanged(property("focusRing").toBool());
        update();
    }
    return QWidget::event(event);
}

void ClickableArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!TessarynThemeData::showsFocusRing(this)) return;
    QPainter painter(this);
    TessarynThemeData::drawFocusRing(painter, QRectF(rect()));
}

void ClickableArea::tap() {
    if (m_onTap) {
        // The callback may delete this area (a screen rebuilt): call a copy.
        const std::function<void()> onTap = m_onTap;
        onTap();
    }
}
