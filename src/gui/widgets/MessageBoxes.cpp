/*
 * Builds the coloured boxes, striped frames and alert texts that screens use for messages.
 * RoundedColoredBox and AdviceTile pass their text through externalDisplayText before showing it,
 * and text that ends up as rich text is HTML-escaped before any markup is added. WarningContainer
 * has no layout of its own: blockRect gives the centred block that resizeEvent uses to place the
 * inner widget and paintEvent to draw the frame around it, so the two stay aligned.
 */
#include "gui/widgets/MessageBoxes.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The same red is written as #9B2C2C in SecurityAlertText's style sheet; change both together.
const QColor kAlertRed{0x9B, 0x2C, 0x2C};

struct BoxColors {
    QColor border, background, badge, glyph, text;
    const char* glyphName;
};

BoxColors colorsOf(RoundedColoredBoxVariant variant) {
    if (variant == RoundedColoredBoxVariant::blue)
        return {QColor(0x7E, 0xA1, 0xFF), QColor(0xF1, 0xF5, 0xFF), QColor(0xC6, 0xD5, 0xFF), QColor(0x2E, 0x38, 0x62),
                QColor(0x2E, 0x38, 0x62), "info"};
    return {QColor(0xE5, 0x3E, 0x3E), QColor(0xFF, 0xF5, 0xF5), QColor(0xFE, 0xD7, 0xD7), QColor(0x63, 0x17, 0x1B),
            kAlertRed, "warning"};
}

// A round badge of a glyph.
QLabel* roundGlyphBadge(const QColor& background, const char* glyph, const QColor& color, int size, int glyphSize) {
    auto* label = new QLabel;
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // The pixel ratio comes from the application because the label has no parent or window yet.
    label->setPixmap(Icons::pixmap(QString::fromLatin1(glyph), color, glyphSize, qApp->devicePixelRatio()));
    // A radius of half the side makes the square a circle: a badge of 20 gets 10px.
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(background.name(), QString::number(size / 2)));
    return label;
}

}  // namespace

// Escapes the whole text first, then turns only the known markers, now in their escaped form, into
// HTML. So "<bold>a</bold> <i>" becomes a 600-weight span around "a" followed by a literal "<i>".
// Any other markup in the text is displayed, not interpreted. Markers are replaced one by one
// without checking that they are paired.
QString RoundedColoredBox::richTextOf(const QString& markedText, const QColor& textColor) {
    QString html = markedText.toHtmlEscaped();
    QColor faded = textColor;
    // 204 of 255 is an opacity of 0.8; HexArgb keeps that alpha in the colour's name.
    faded.setAlpha(204);
    html.replace(QStringLiteral("&lt;bold&gt;"), QStringLiteral("<span style=\"font-weight:600\">"));
    html.replace(QStringLiteral("&lt;opacity08&gt;"), QStringLiteral("<span style=\"color:%1\">").arg(faded.name(QColor::HexArgb)));
    html.replace(QStringLiteral("&lt;blue&gt;"),
                 QStringLiteral("<span style=\"color:%1\">").arg(TessarynColors::primary.name()));
    html.replace(QStringLiteral("&lt;/bold&gt;"), QStringLiteral("</span>"));
    html.replace(QStringLiteral("&lt;/opacity08&gt;"), QStringLiteral("</span>"));
    html.replace(QStringLiteral("&lt;/blue&gt;"), QStringLiteral("</span>"));
    html.replace(QStringLiteral("&lt;br/&gt;"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

RoundedColoredBox::RoundedColoredBox(const QString& text, RoundedColoredBoxVariant variant, QWidget* parent)
    : QFrame(parent) {
    const BoxColors colors = colorsOf(variant);
    setObjectName(QStringLiteral("roundedColoredBox"));
    setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the border and background do not spread to the
    // labels inside the box.
    setStyleSheet(QStringLiteral("#roundedColoredBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(colors.background.name(), colors.border.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(roundGlyphBadge(colors.badge, colors.glyphName, colors.glyph, 20, 14), 0, Qt::AlignTop);
    m_text = new QLabel(richTextOf(externalDisplayText(text), colors.text));
    m_text->setTextFormat(Qt::RichText);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setWordWrap(true);
    m_text->setFont(OstrelFont::hintRegular().font);
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors.text.name()));
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
}

WarningContainer::WarningContainer(int widthPercent, QWidget* parent)
    : QWidget(parent), m_widthPercent(widthPercent) {
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("warningInner"));
    m_inner->setAttribute(Qt::WA_StyledBackground);
    m_inner->setStyleSheet(QStringLiteral("#warningInner { background: white; }"));
    auto* row = new QHBoxLayout(m_inner);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(u"info", TessarynColors::warning, 24, qApp->devicePixelRatio()));
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignTop);
    // Starts empty, beside the icon; what is added to it determines the container's height.
    m_column = new QVBoxLayout;
    m_column->setSpacing(8);
    row->addLayout(m_column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Cuts the range 0 to 1 into n equal periods, each half warning colour and half transparent. A
// width of 100 gives n = 10, so the first period is coloured from 0 to 0.05 and clear up to 0.1.
// The lower bound of 1 avoids a division by zero for widths that round to no period at all.
QGradientStops WarningContainer::stripeStops(int width) {
    const int n = std::max(1, static_cast<int>(std::lround(width / 10.0)));
    QGradientStops stops;
    const QColor clear(0xDD, 0x6B, 0x20, 0);
    for (int i = 0; i < n; ++i) {
        const qreal start = static_cast<qreal>(i) / n, middle = (i + 0.5) / n, end = static_cast<qreal>(i + 1) / n;
        // Hard stops: each colour change sits on the same position twice.
        stops.append({start, TessarynColors::warning});
        stops.append({middle, TessarynColors::warning});
        // QGradient keeps a single colour per position, so the two sides of an edge lie one
        // representable double apart; on equal positions the later stop would replace the earlier
        // one.
        stops.append({std::nextafter(middle, 1.0), clear});
        // The end of a period is also the start of the next, so it is moved just below it. The
        // last period has no successor and ends at 1.
        stops.append({i == n - 1 ? end : std::nextafter(end, 0.0), clear});
    }
    return stops;
}

int WarningContainer::blockWidth() const {
    const int windowWidth = window() ? window()->width() : width();
    // The percentage is of the window, not of this widget: at 50 percent in a window of 1000, the
    // block is 500 wide, or less if the widget itself is narrower.
    return std::min(width(), windowWidth * m_widthPercent / 100);
}

QRect WarningContainer::blockRect() const {
    const int w = blockWidth();
    return QRect((width() - w) / 2, 0, w, height());
}

QSize WarningContainer::sizeHint() const {
    const QSize inner = m_inner->sizeHint();
    return QSize(inner.width() + 2 * kFrame, inner.height() + 2 * kFrame);
}

int WarningContainer::heightForWidth(int width) const {
    const int windowWidth = window() ? window()->width() : width;
    // Repeats blockWidth with the width being proposed, because the widget does not have that
    // width yet. The frame is taken off both sides to get the inner widget's width, and added back
    // to its height below.
    const int w = std::min(width, windowWidth * m_widthPercent / 100) - 2 * kFrame;
    const int innerHeight = m_inner->hasHeightForWidth() ? m_inner->heightForWidth(w) : m_inner->sizeHint().height();
    return innerHeight + 2 * kFrame;
}

void WarningContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_inner->setGeometry(blockRect().adjusted(kFrame, kFrame, -kFrame, -kFrame));
}

void WarningContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect block = blockRect();
    // The gradient turned by 45 degrees, across the block's width.
    const qreal w = block.width();
    // The vector (w/2, w/2) makes the gradient run exactly once along the top edge: the corner at
    // (w, 0) projects onto its end. With about w/10 periods, a stripe and its gap together take
    // about 10 pixels along that edge.
    QLinearGradient gradient(block.topLeft(), QPointF(block.left() + w / 2, block.top() + w / 2));
    gradient.setStops(stripeStops(block.width()));
    // Repeated past the gradient's end, so the stripes reach the far corner of a tall block.
    gradient.setSpread(QGradient::RepeatSpread);
    QPainterPath frame;
    frame.addRect(block);
    frame.addRect(block.adjusted(kFrame, kFrame, -kFrame, -kFrame));
    // With the odd-even rule the inner rectangle becomes a hole, so only the frame is painted.
    frame.setFillRule(Qt::OddEvenFill);
    painter.fillPath(frame, gradient);
}

// The sentences start with a colon or a blank because both the visible text and the accessible
// name append them directly to "Security alert".
QString securityAlertSentence(SecurityAlertType type) {
    switch (type) {
    case SecurityAlertType::shamirConfigChainIntegrityBroken:
        return QCoreApplication::translate(
            "SecurityAlertText",
            ": An abnormal behavior has been detected in the fallback recovery protocol. No risk for your data. "
            "Please contact your administrator because new users may be at risk.");
    case SecurityAlertType::sharingPublicKeyChanged:
        return QCoreApplication::translate(
            "SecurityAlertText",
            " Your sharing public key has changed on the server, which is abnormal. Please contact your "
            "administrator. We have fixed it, but someone may have been able to intercept content recently shared "
            "with you.");
    case SecurityAlertType::signingPublicKeyChanged:
        return QCoreApplication::translate("SecurityAlertText",
                                       " Your signing public key has changed on the server, which is abnormal. "
                                       "Please contact your administrator.");
    }
    // Reached only by a value outside the enumerators, which leaves the alert with its title
    // alone.
    return {};
}

SecurityAlertText::SecurityAlertText(SecurityAlertType type, QWidget* parent) : QLabel(parent) {
    const QString html = QStringLiteral("<span style=\"font-weight:600\">%1</span><span style=\"font-weight:500\">%2</span>")
                             .arg(tr("Security alert").toHtmlEscaped(), securityAlertSentence(type).toHtmlEscaped());
    setTextFormat(Qt::RichText);
    setText(html);
    setWordWrap(true);
    setFont(OstrelFont::bodyMedium().font);
    setStyleSheet(QStringLiteral("color: #9B2C2C; background: transparent;"));
    // Set apart from the label's text, so that assistive tools get the sentence without its
    // markup.
    setAccessibleName(tr("Security alert") + securityAlertSentence(type));
}

AdviceTile::AdviceTile(const QString& message, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("adviceTile"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#adviceTile { background: #DD6B20; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(u"warning", Qt::white, 24, qApp->devicePixelRatio()));
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QLabel;
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(OstrelFont::hintRegular().font);
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // At most 100 lines: the rest is cut.
    const QStringList lines = externalDisplayText(message).split(QLatin1Char('\n'));
    m_text->setText(lines.mid(0, kMaxLines).join(QLatin1Char('\n')));
    // The cut above counts line breaks only; long lines still wrap, so the height is capped at the
    // same number of displayed lines.
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * kMaxLines);
    row->addWidget(m_text, 1);
}
