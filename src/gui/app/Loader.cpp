#include "gui/app/Loader.h"

#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "gui/theme/OstrelFont.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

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
    if (m_animation->state() == QAbstractAnimation::Paused) m_animation->resume();
    else if (m_animation->state() == QAbstractAnimation::Stopped) m_animation->start();
}

void Loader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->pause();
}

void Loader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, kLineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    // The ring's stroke lies inside the 50-wide square.
    const qreal inset = kLineWidth / 2.0;
    const QRectF square((width() - kDiameter) / 2.0 + inset, (height() - kDiameter) / 2.0 + inset,
                        kDiameter - kLineWidth, kDiameter - kLineWidth);
    // Angles in sixteenths of a degree, counter-clockwise: a clockwise turn.
    const int start = qRound(-m_angle * 16);
    painter.drawArc(square, start, -90 * 16);
    painter.drawArc(square, start - 180 * 16, -90 * 16);
}

Version::Version(bool white, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(tr("Version %1").arg(cachedAppVersion()));
    setFont(OstrelFont::bodyNormal().font);
    if (white) setStyleSheet(QStringLiteral("color: white;"));
}
