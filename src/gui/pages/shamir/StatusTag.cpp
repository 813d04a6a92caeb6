/*
 * Paints a short text as a coloured, upper-cased tag. The constructor fixes text, font, colours
 * and margins once; sizeHint then reads those margins and the font back to ask for a single line,
 * and the size policy makes that hint the widest the tag may grow.
 */
#include "gui/pages/shamir/StatusTag.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"

StatusTagColors statusTagColors(StatusTagType type) {
    switch (type) {
    case StatusTagType::blue: return {QColor(0x2E, 0x38, 0x62), QColor(0xC6, 0xD5, 0xFF)};
    case StatusTagType::red: return {QColor(0x9B, 0x2C, 0x2C), QColor(0xFE, 0xD7, 0xD7)};
    case StatusTagType::green: return {QColor(0x1D, 0x40, 0x44), QColor(0x81, 0xE6, 0xD9)};
    case StatusTagType::orange: return {QColor(0xFF, 0x61, 0x36), QColor(0xFF, 0xDF, 0xD7)};
    case StatusTagType::teal: return {QColor(0x1D, 0x40, 0x44), QColor(0xB2, 0xF5, 0xEA)};
    case StatusTagType::purple: return {QColor(0x40, 0x3E, 0xDD), QColor(0xC6, 0xC5, 0xF9)};
    }
    return {QColor(0x2E, 0x38, 0x62), QColor(0xC6, 0xD5, 0xFF)};
}

StatusTag::StatusTag(const QString& label, StatusTagType type, bool compact, QWidget* parent)
    : QLabel(parent), m_type(type), m_compact(compact) {
    setTextFormat(Qt::PlainText);
    setText(externalDisplayText(label).toUpper());
    // A long tag (an expiry with its date, a French status) wraps rather than
    // widening the column it sits in past the window.
    setWordWrap(true);
    const TextStyle& style = OstrelFont::tag();
    setFont(style.font);
    const StatusTagColors colors = statusTagColors(type);
    const int vertical = compact ? 0 : 4;
    // The line height of 1.5 as even space above and below the line.
    const int lineGap = qRound(style.font.pixelSize() * (style.lineHeight - 1.0) / 2.0);
    // At 14 px and a line height of 1.5 the gap is qRound(3.5) = 4, so the tag gets 8 above and
    // below, or 4 when compact.
    setContentsMargins(8, vertical + lineGap, 8, vertical + lineGap);
    setStyleSheet(QStringLiteral("StatusTag { color: %1; background: %2; border-radius: 4px; }")
                      .arg(colors.text.name(), colors.background.name()));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

QSize StatusTag::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The spare pixel keeps the text from wrapping at its exact width. The height is then asked
    // for that same width, so it is the height of one line.
    const int lineWidth = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 1;
    return {lineWidth, heightForWidth(lineWidth)};
}
