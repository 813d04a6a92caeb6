/*
 * Draws a title in the largest font size that fits the present width. The size is not stored: each
 * paint searches for it again, so a resize needs no bookkeeping, and the size hints are based on
 * the largest size.
 */
#include "gui/widgets/FitTitleLabel.h"

#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"

#include <QFontMetrics>
#include <QPainter>

FitTitleLabel::FitTitleLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(text);
}

void FitTitleLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    // The preferred width depends on the text, so the layout must ask for it again.
    updateGeometry();
    update();
}

QFont FitTitleLabel::fontAt(int pixelSize) const {
    return OstrelFont::font(OstrelFont::kInter, pixelSize, QFont::Bold);
}

int FitTitleLabel::fittedPixelSize() const {
    // kSmallest is returned without being measured; paintEvent elides a text that is still too
    // wide.
    for (int size = kLargest; size > kSmallest; --size) {
        if (QFontMetrics(fontAt(size)).horizontalAdvance(m_text) <= width()) return size;
    }
    return kSmallest;
}

QSize FitTitleLabel::sizeHint() const {
    const QFontMetrics metrics(fontAt(kLargest));
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

// The height is that of the largest font, so the bar does not change height as the title shrinks.
QSize FitTitleLabel::minimumSizeHint() const { return {0, QFontMetrics(fontAt(kLargest)).height()}; }

void FitTitleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = fontAt(fittedPixelSize());
    painter.setFont(font);
    painter.setPen(TessarynColors::appBarTitle);
    const QString shown = QFontMetrics(font).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
