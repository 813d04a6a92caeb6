/*
 * Draws the spinner and drives its angle. An endless animation writes each value into m_angle and
 * asks for a repaint; paintEvent() centres the square and hands it to paintRings(), which keeps no
 * state and so serves other painters too. The show and hide events start, pause and resume the
 * animation.
 */
#include "gui/app/Loader.h"

#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "gui/theme/OstrelFont.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

// The page is returned without a parent, so the caller has to take it; the layout makes the loader
// its child.
QWidget* loaderPage(Loader* loader) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(loader, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

Loader::Loader(QColor color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_animation(new QVariantAnimation(this)) {
    setFixedHeight(kBoxHeight);
    setMinimumWidth(kDiameter);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation->setStartValue(0.0);
    // 360 draws the same picture as 0, so the loop restarts without a jump.
    m_animation->setEndValue(360.0);
    m_animation->setDuration(kTurnMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

bool Loader::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void Loader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Stopped is the state before the first show; later shows find the animation paused and go on
    // from the angle where it was.
    if (m_animation->state() == QAbstractAnimation::Paused) m_animation->resume();
    else if (m_animation->state() == QAbstractAnimation::Stopped) m_animation->start();
}

void Loader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->pause();
}

void Loader::paintRings(QPainter& painter, const QRectF& square, const QColor& color, qreal lineWidth, qreal angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // The ring's stroke lies inside the square.
    const qreal inset = lineWidth / 2.0;
    const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
    // Angles in sixteenths of a degree, counter-clockwise: a clockwise turn.
    const int start = qRound(-angle * 16);
    // The negative span runs clockwise. At angle 90 start is -1440: this arc goes from 6 to 9
    // o'clock and the second, half a turn away, from 12 to 3.
    painter.drawArc(ring, start, -90 * 16);
    painter.drawArc(ring, start - 180 * 16, -90 * 16);
    painter.restore();
}

void Loader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRings(painter, QRectF((width() - kDiameter) / 2.0, (height() - kDiameter) / 2.0, kDiameter, kDiameter), m_color,
               kLineWidth, m_angle);
}

Version::Version(bool white, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(tr("Version %1").arg(cachedAppVersion()));
    setFont(OstrelFont::bodyNormal().font);
    if (white) setStyleSheet(QStringLiteral("color: white;"));
}
