/*
 * Builds a card whose row holds a clickable title block, with an optional subtitle, and trailing
 * widgets beside it. One subtitle kind wraps its text. The other keeps the whole text and
 * recomputes the visible, cut form on each resize. Outside text passes through externalDisplayText
 * before either shows it.
 */
#include "gui/widgets/TileCard.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/ClickableArea.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TileCardTextSubtitle::TileCardTextSubtitle(const QString& text, QWidget* parent)
    : QLabel(externalDisplayText(text), parent) {
    setTextFormat(Qt::PlainText);
    setFont(OstrelFont::bodyNormal().font);
    setStyleSheet(QStringLiteral("color: #111111; background: transparent;"));
    setWordWrap(true);
}

TileCardUrlSubtitle::TileCardUrlSubtitle(const QString& text, QWidget* parent)
    : QLabel(parent), m_text(externalDisplayText(text)) {
    // A line break would give the label a second line, so each becomes a blank; fullText() returns
    // this form.
    m_text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setTextFormat(Qt::PlainText);
    setFont(OstrelFont::bodyMedium().font);
    setStyleSheet(QStringLiteral("color: #111111; background: transparent;"));
    // The width is ignored so that a long address cannot widen the card; the layout decides it and
    // elide() follows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(externalToolTip(m_text));
    setAccessibleName(m_text);
    elide();
}

QSize TileCardUrlSubtitle::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void TileCardUrlSubtitle::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Cuts from m_text, not from the text shown, so characters come back when the label widens.
// Without a width yet, 1 << 20 (1048576 pixels) stands in as practically unlimited.
void TileCardUrlSubtitle::elide() {
    const int available = width() > 0 ? contentsRect().width() : 1 << 20;
    setText(fontMetrics().elidedText(m_text, Qt::ElideRight, available));
}

TileCard::TileCard(const QString& title, QWidget* subtitle, std::function<void()> onTap, std::vector<QWidget*> trailing,
                   QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("tileCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#tileCard { background: white; border: 1px solid rgba(46, 56, 98, 26); border-radius: 8px; }"));

    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* texts = new QVBoxLayout(column);
    // The texts keep 8 px inside the clickable area, so that its focus ring
    // does not touch them; the title still starts 12 px from the card's edge.
    texts->setContentsMargins(8, 4, 8, 4);
    texts->setSpacing(4);
    m_title = new QLabel(title);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(OstrelFont::hintRegular().font);
    m_title->setStyleSheet(QStringLiteral("color: #586081; background: transparent;"));
    texts->addWidget(m_title);
    if (subtitle) texts->addWidget(subtitle);

    // Read before the std::move below, which may leave onTap empty; a card without a handler
    // passes false.
    const bool acts = static_cast<bool>(onTap);
    m_area = new ClickableArea(std::move(onTap), column, QString(), acts);
    m_area->setAccessibleName(title);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_area->setMinimumWidth(0);
    column->setMinimumWidth(0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(m_area, 1);
    for (QWidget* element : trailing) row->addWidget(element, 0, Qt::AlignVCenter);
}
