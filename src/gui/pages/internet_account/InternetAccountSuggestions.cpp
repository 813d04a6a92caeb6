/*
 * Offers websites or logins that match the typed text, as a strip of pills in a row that slides
 * open and shut. New typed text or a change of the underlying data leads to a refresh(), which
 * hands the matching texts to the pill model and tells showMatches() whether there are candidates
 * and whether some match. A click or Enter comes back as a row number through chosen(), and the
 * subclass turns it into a value for its callback. The model keeps the raw texts and converts them
 * for display, so the callback gets the unconverted value.
 */
#include "gui/pages/internet_account/InternetAccountSuggestions.h"

#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int suggestionPillHeight = 32;
constexpr int suggestionPillPadding = 12;
constexpr int suggestionMaximumPillWidth = 320;

// Measures and paints with the same font, so that the width from sizeHint() suits the text drawn
// by paint().
class suggestionPillDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QFontMetricsF metrics(OstrelFont::bodySemiBold().font);
        // The text width is rounded up, then 12 on each side and 2 spare pixels are added: 100.3
        // gives 101 + 24 + 2 = 127.
        const int width = int(std::ceil(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()))) +
                          2 * suggestionPillPadding + 2;
        return {std::min(width, suggestionMaximumPillWidth), suggestionPillHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // State_HasFocus marks the current pill of a focused view; the outline also needs the
        // theme to be showing focus rings.
        const bool focused = (option.state & QStyle::State_HasFocus) && TessarynThemeData::focusRingsShown();
        const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
        painter->setPen(focused ? QPen(TessarynColors::onSurface, 2) : Qt::NoPen);
        painter->setBrush(hovered ? TessarynColors::primary.darker(115) : TessarynColors::primary);
        // A radius of half the height, 16, makes the ends round.
        painter->drawRoundedRect(pill, suggestionPillHeight / 2.0, suggestionPillHeight / 2.0);
        painter->setPen(TessarynColors::onPrimary);
        painter->setFont(OstrelFont::bodySemiBold().font);
        // Only a name longer than the widest pill is shortened.
        const QRect textRect = option.rect.adjusted(suggestionPillPadding, 0, -suggestionPillPadding, 0);
        // The limit is 320 - 24 = 296, the text room of the widest pill, not the width of
        // textRect, so that rounding in a narrower pill cannot put an ellipsis into a name that
        // fits.
        const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                               suggestionMaximumPillWidth - 2 * suggestionPillPadding);
        painter->drawText(textRect, int(Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip), text);
        painter->restore();
    }
};

}  // namespace

// The reset also makes the view forget its current pill.
void SuggestionPillModel::setTexts(QStringList texts) {
    beginResetModel();
    m_texts = std::move(texts);
    endResetModel();
}

// The list is flat: a valid parent is a pill, which has no children.
int SuggestionPillModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_texts.size()); }

QVariant SuggestionPillModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_texts.size()) return {};
    // The tooltip carries the whole name, which is how a pill shortened by paint() can still be
    // read.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return externalDisplayText(m_texts[index.row()]);
    return {};
}

SuggestionPills::SuggestionPills(const QString& accessibleName, QWidget* parent)
    : QListView(parent), m_model(new SuggestionPillModel(this)) {
    setModel(m_model);
    setItemDelegate(new suggestionPillDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setSpacing(2);  // 2 on each side: pills 4 apart
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    // 48 holds the 32 pill with its spacing of 2 above and below, and leaves 12 for the scroll
    // bar.
    setFixedHeight(rowHeight);
    // A thin bar of the drop-down lists' look under the pills, no arrows.
    setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:horizontal { background: transparent; border: none; height: 8px; margin: 2px 0px 0px 0px; }"
        "QScrollBar::handle:horizontal { background: rgba(17, 17, 17, 61); border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; border: none; background: none; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit chosen(index.row());
    });
}

QRect SuggestionPills::pillRect(int row) const { return visualRect(m_model->index(row)); }

// Enter is used up here even when no pill is current, so it does not travel on to the surrounding
// form. Other keys, such as the arrows, keep the list view's handling.
void SuggestionPills::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentIndex().isValid()) emit chosen(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

SuggestionRow::SuggestionRow(const QString& accessibleName, QWidget* parent)
    : QWidget(parent), m_pills(new SuggestionPills(accessibleName)), m_reveal(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The pills were made without a parent; adding them to this widget's layout makes the row
    // their owner.
    layout->addWidget(m_pills);
    // Closed until showMatches() opens it.
    setFixedHeight(0);
    m_reveal->setDuration(kRevealMs);
    m_reveal->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step sets the fixed height, which makes the surrounding layout move what lies
    // below.
    connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setFixedHeight(value.toInt()); });
}

// The opposite margin is set to 0, so changing sides leaves no old gap behind. A gap of 8 makes
// the open height 48 + 8 = 56. While a slide runs, the height is left to the animation.
void SuggestionRow::setGap(int gap, Qt::Edge side) {
    m_gap = gap;
    layout()->setContentsMargins(0, side == Qt::TopEdge ? gap : 0, 0, side == Qt::BottomEdge ? gap : 0);
    if (!isAnimating()) setFixedHeight(m_open ? openHeight() : 0);
}

bool SuggestionRow::isAnimating() const { return m_reveal->state() == QAbstractAnimation::Running; }

void SuggestionRow::finishAnimation() {
    if (!isAnimating()) return;
    // Stopping leaves the height at the last step, so the final height is set by hand.
    m_reveal->stop();
    setFixedHeight(m_open ? openHeight() : 0);
}

// Without candidates the row is hidden at height 0; with candidates but no match it stays shown
// and closes to 0; with a match it opens to openHeight().
void SuggestionRow::showMatches(bool hasCandidates, bool hasMatches) {
    // The pills come and go at once; just the room around them slides.
    m_pills->setVisible(hasMatches);
    const bool open = hasCandidates && hasMatches;
    const bool changed = open != m_open;
    m_open = open;
    if (!hasCandidates) {
        m_reveal->stop();
        setFixedHeight(0);
        hide();
        return;
    }
    // Shown again only inside its form (a parentless show would open a window).
    const bool wasShown = isVisible();
    // This must follow the reading of wasShown: a row brought back by this call then counts as not
    // yet on screen and gets its height without a slide.
    if (isHidden() && parentWidget()) show();
    // Typing that still matches something leaves the height, or a slide under way, alone.
    if (!changed) return;
    const int target = open ? openHeight() : 0;
    // Not on screen yet (being built, or just shown again): no slide to see.
    if (!wasShown) {
        m_reveal->stop();
        setFixedHeight(target);
        return;
    }
    m_reveal->stop();
    // Starting from the present height avoids a jump when the direction turns midway: a row
    // closing at 30 with a gap of 8 reopens from 30 to 56.
    m_reveal->setStartValue(height());
    m_reveal->setEndValue(target);
    m_reveal->start();
}

WebsiteSuggestions::WebsiteSuggestions(QString typedTitle, std::function<void(const WebsiteConfig&)> onSelected,
                                       QWidget* parent)
    : SuggestionRow(tr("Website suggestions"), parent), m_typed(std::move(typedTitle)), m_onSelected(std::move(onSelected)) {
    connect(pills(), &SuggestionPills::chosen, this, [this](int row) {
        if (row < 0 || size_t(row) >= m_shown.size()) return;
        // A copy, because the callback may lead to setTyped(), whose refresh() replaces m_shown
        // and would leave a reference dangling.
        const WebsiteConfig chosen = m_shown[size_t(row)];
        if (m_onSelected) m_onSelected(chosen);
    });
    m_subscription = websiteListState().subscribe([this](const WebsiteList&) { refresh(); });
    // Fills the row from the list as it stands now.
    refresh();
}

void WebsiteSuggestions::setTyped(const QString& typedTitle) {
    if (typedTitle == m_typed) return;
    m_typed = typedTitle;
    refresh();
}

// Keeps m_shown and the model's texts in the same order, so that a pill's row is also the index of
// its website.
void WebsiteSuggestions::refresh() {
    std::vector<WebsiteConfig> shown;
    QStringList names;
    const QString typed = m_typed.toLower();
    if (const WebsiteList& list = websiteListState().value()) {
        for (const WebsiteConfig& website : *list) {
            if (!website.name.toLower().contains(typed)) continue;
            shown.push_back(website);
            names.append(website.name);
        }
    }
    // An unchanged result skips the model reset, so the current pill survives typing that does not
    // alter the matches.
    if (shown != m_shown) {
        m_shown = std::move(shown);
        pills()->pillModel()->setTexts(names);
    }
    const WebsiteList& list = websiteListState().value();
    // Candidates are counted in the whole list, not among the matches: five websites and no match
    // close the row but do not hide it.
    showMatches(list && !list->empty(), !m_shown.empty());
}

LoginSuggestions::LoginSuggestions(QString typedLogin, std::function<void(const QString&)> onSelected, QWidget* parent)
    : SuggestionRow(tr("Login suggestions"), parent), m_onSelected(std::move(onSelected)),
      m_use(new UseLoginSuggestions(std::move(typedLogin), this)) {
    connect(pills(), &SuggestionPills::chosen, this, [this](int row) {
        const QStringList& texts = pills()->pillModel()->texts();
        if (row < 0 || row >= texts.size()) return;
        // Copied for the same reason as a website: the callback may cause a refresh that replaces
        // the model's texts.
        const QString chosen = texts[row];
        if (m_onSelected) m_onSelected(chosen);
    });
    connect(m_use, &UseLoginSuggestions::changed, this, [this] { refresh(); });
    refresh();
}

// The row is not refreshed here; that follows when m_use signals a change.
void LoginSuggestions::setTyped(const QString& typedLogin) { m_use->setTyped(typedLogin); }

void LoginSuggestions::refresh() {
    const QStringList& suggestions = m_use->suggestions();
    pills()->pillModel()->setTexts(suggestions);
    // An empty row is taken out of the Tab order.
    pills()->setFocusPolicy(suggestions.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    const std::shared_ptr<const QStringList>& known = loginSuggestionsState().value();
    showMatches(known && !known->isEmpty(), !suggestions.isEmpty());
}
