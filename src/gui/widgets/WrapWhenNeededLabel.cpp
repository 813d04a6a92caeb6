/*
 * Reports the width of the longest line as the preferred one, with the height that width needs,
 * and a small minimum so that layouts may still narrow it.
 */
#include "gui/widgets/WrapWhenNeededLabel.h"

#include <QFontMetrics>

#include <algorithm>

WrapWhenNeededLabel::WrapWhenNeededLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize WrapWhenNeededLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    }
    // One pixel is added: a 120-pixel line without margins asks for 121.
    const int width = widest + margins.left() + margins.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
}

QSize WrapWhenNeededLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return {std::min(hint.width(), fontMetrics().averageCharWidth() * 8), hint.height()};
}
