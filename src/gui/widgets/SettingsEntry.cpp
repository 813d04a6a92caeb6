/*
 * Builds one row from an icon, two labels and an optional trailing part, which the setters can
 * change after construction. The callback given to the constructor decides whether the row reacts:
 * without it there is no hand cursor, focus policy or tint, and press() does nothing. Mouse and
 * keyboard input both end in press(). The enter and leave handlers only record the hover state and
 * ask for a repaint, and paintEvent() turns that state into the tint. The divider is shared work
 * too: the constructor reserves its pixel in the margins and paintEvent() fills it.
 */
#include "gui/widgets/SettingsEntry.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kEntryIconSize = 24;
const QColor kDividerColor(0xE0, 0xE0, 0xE0);

}  // namespace

SettingsEntry::SettingsEntry(QStringView iconName, const QString& title, std::function<void()> onPressed,
                             Divider divider, QWidget* parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)), m_divider(divider) {
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(56);
    m_row = new QHBoxLayout(this);
    // The side with the divider gets one pixel more, so the painted line does not eat into the 8
    // px padding: Divider::below gives 8 above and 9 below.
    m_row->setContentsMargins(16, 8 + (divider == Divider::above ? 1 : 0), 16,
                              8 + (divider == Divider::below ? 1 : 0));
    m_row->setSpacing(16);
    m_icon = new QLabel;
    m_icon->setFixedSize(kEntryIconSize, kEntryIconSize);
    m_icon->setPixmap(Icons::pixmap(iconName, TessarynColors::icon, kEntryIconSize, devicePixelRatioF()));
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title);
    // Plain text keeps a title that contains tags from being detected as rich text and rendered as
    // markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(OstrelFont::tableHeader().font);
    texts->addWidget(m_title);
    m_subtitle = new QLabel;
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(OstrelFont::hintItalic().font);
    // A hidden label takes no space in the layout, so a row without a subtitle keeps its title
    // vertically centred.
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);

    if (m_onPressed) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(title);
    }
}

// The icon name is needed again because the row does not store it and the glyph must be rendered
// anew in the new colour.
void SettingsEntry::setColor(const QColor& color, QStringView iconName) {
    m_icon->setPixmap(Icons::pixmap(iconName, color, kEntryIconSize, devicePixelRatioF()));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, color);
    m_title->setPalette(palette);
    // A colour from an inherited style sheet would win over the palette, so the label gets a rule
    // of its own. name() gives #RRGGBB, hence alpha is lost here.
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void SettingsEntry::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsEntry::setTrailingWidget(QWidget* widget) {
    if (m_trailing) m_trailing->deleteLater();
    m_trailing = widget;
    // Adding to the row's layout makes the entry the parent, and so the owner, of the widget.
    if (widget) m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsEntry::setTrailingText(const QString& text) {
    if (!m_trailingText) {
        m_trailingText = new ElidedLabel;
        m_trailingText->setFont(OstrelFont::bodyNormal().font);
        m_trailingText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_row->addWidget(m_trailingText, 0, Qt::AlignVCenter);
        m_trailing = m_trailingText;
    }
    // The converted string is both shown and measured, so the width matches what is drawn: a text
    // 100 px wide gets a 102 px label, one of 300 px gets 240.
    const QString shown = externalDisplayText(text);
    // The field is declared as QLabel, but the only object ever assigned to it is the ElidedLabel
    // created above, which makes the cast valid.
    static_cast<ElidedLabel*>(m_trailingText)->setOneLineText(shown);
    // As wide as the text, at most 240 (then cut): the title wraps beside it.
    m_trailingText->setFixedWidth(std::min(m_trailingText->fontMetrics().horizontalAdvance(shown) + 2, 240));
    m_trailingText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Ignored drops the title's own width from the layout's sums, so a long title wraps in what is
    // left instead of pushing the trailing text out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_row->invalidate();
}

void SettingsEntry::press() {
    if (m_onPressed) {
        // The callback may destroy this row, and m_onPressed with it; the local copy keeps the
        // running function and its captures alive until it returns.
        const std::function<void()> onPressed = m_onPressed;
        onPressed();
    }
}

void SettingsEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool ringed = TessarynThemeData::showsFocusRing(this);
    if (m_onPressed && (m_hovered || ringed)) {
        // The tint is twice as strong with the focus ring (alpha 20) as with hover alone (alpha
        // 10). It is painted before the divider so that the line keeps its exact colour.
        painter.fillRect(rect(), ringed ? QColor(0x11, 0x11, 0x11, 20) : QColor(0x11, 0x11, 0x11, 10));
    }
    if (m_divider == Divider::above) painter.fillRect(QRect(0, 0, width(), 1), kDividerColor);
    if (m_divider == Divider::below) painter.fillRect(QRect(0, height() - 1, width(), 1), kDividerColor);
}

// A release outside the row does not count, so a press can be cancelled by dragging away before
// letting go.
void SettingsEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        press();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SettingsEntry::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad. Without a callback the keys
    // go on to the base class, which leaves them to the parent.
    if (m_onPressed && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsEntry::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsEntry::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// The line has no parent yet: it belongs to the caller until a layout or parent takes it. It
// shares its colour with the dividers painted inside the rows.
QWidget* settingsDivider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background-color: %1;").arg(kDividerColor.name()));
    return line;
}
