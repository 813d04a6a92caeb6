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
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int suggestionPillHeight = 32;
constexpr int suggestionPillPadding = 12;
constexpr int suggestionMaximumPillWidth = 320;

class suggestionPillDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QFontMetricsF metrics(OstrelFont::bodySemiBold().font);
        const int width = int(std::ceil(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()))) +
                          2 * suggestionPillPadding + 2;
        return {std::min(width, suggestionMaximumPillWidth), suggestionPillHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool focused = (option.state & QStyle::State_HasFocus) && TessarynThemeData::focusRingsShown();
        const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
        painter->setPen(focused ? QPen(TessarynColors::onSurface, 2) : Qt::NoPen);
        painter->setBrush(hovered ? TessarynColors::primary.darker(115) : TessarynColors::primary);
        painter->drawRoundedRect(pill, suggestionPillHeight / 2.0, suggestionPillHeight / 2.0);
        painter->setPen(TessarynColors::onPrimary);
        painter->setFont(OstrelFont::bodySemiBold().font);
        // Only a name longer than the widest pill is shortened.
        const QRect textRect = option.rect.adjusted(suggestionPillPadding, 0, -suggestionPillPadding, 0);
        const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                               suggestionMaximumPillWidth - 2 * suggestionPillPadding);
        painter->drawText(textRect, int(Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip), text);
        painter->restore();
    }
};

// The suggestions come and go while the user types: their row keeps its
// place in the form whenever there are candidates at all, showing its pills or
// nothing, so that nothing under it moves and a click lands where it was
// aimed. Without any candidate (no known login, no website list) it takes no
// room.
void keepPlaceForPills(QWidget* row, QWidget* pills) {
    row->setFixedHeight(SuggestionPills::rowHeight);
    QSizePolicy policy = pills->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pills->setSizePolicy(policy);
}

// Shows the row while it has candidates and its pills while some match;
// shown again only inside its form (a parentless show would open a window).
void showRow(QWidget* row, QWidget* pills, bool hasCandidates, bool hasMatches) {
    pills->setVisible(hasMatches);
    if (!hasCandidates) row->hide();
    else if (row->isHidden() && row->parentWidget()) row->show();
}

}  // namespace

void SuggestionPillModel::setTexts(QStringList texts) {
    beginResetModel();
    m_texts = std::move(texts);
    endResetModel();
}

int SuggestionPillModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_texts.size()); }

QVariant SuggestionPillModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_texts.size()) return {};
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
    setFixedHeight(rowHeight);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit chosen(index.row());
    });
}

QRect SuggestionPills::pillRect(int row) const { return visualRect(m_model->index(row)); }

void SuggestionPills::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentIndex().isValid()) emit chosen(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

WebsiteSuggestions::WebsiteSuggestions(QString typedTitle, std::function<void(const WebsiteConfig&)> onSelected,
                                       QWidget* parent)
    : QWidget(parent), m_typed(std::move(typedTitle)), m_onSelected(std::move(onSelected)),
      m_pills(new SuggestionPills(tr("Website suggestions"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pills);
    keepPlaceForPills(this, m_pills);
    connect(m_pills, &SuggestionPills::chosen, this, [this](int row) {
        if (row < 0 || size_t(row) >= m_shown.size()) return;
        const WebsiteConfig chosen = m_shown[size_t(row)];
        if (m_onSelected) m_onSelected(chosen);
    });
    m_subscription = websiteListState().subscribe([this](const WebsiteList&) { refresh(); });
    refresh();
}

void WebsiteSuggestions::setTyped(const QString& typedTitle) {
    if (typedTitle == m_typed) return;
    m_typed = typedTitle;
    refresh();
}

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
    if (shown != m_shown) {
        m_shown = std::move(shown);
        m_pills->pillModel()->setTexts(names);
    }
    const WebsiteList& list = websiteListState().value();
    showRow(this, m_pills, list && !list->empty(), !m_shown.empty());
}

LoginSuggestions::LoginSuggestions(QString typedLogin, std::function<void(const QString&)> onSelected, QWidget* parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)), m_use(new UseLoginSuggestions(std::move(typedLogin), this)),
      m_pills(new SuggestionPills(tr("Login suggestions"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pills);
    keepPlaceForPills(this, m_pills);
    connect(m_pills, &SuggestionPills::chosen, this, [this](int row) {
        const QStringList& texts = m_pills->pillModel()->texts();
        if (row < 0 || row >= texts.size()) return;
        const QString chosen = texts[row];
        if (m_onSelected) m_onSelected(chosen);
    });
    connect(m_use, &UseLoginSuggestions::changed, this, [this] { refresh(); });
    refresh();
}

void LoginSuggestions::setTyped(const QString& typedLogin) { m_use->setTyped(typedLogin); }

void LoginSuggestions::refresh() {
    const QStringList& suggestions = m_use->suggestions();
    m_pills->pillModel()->setTexts(suggestions);
    m_pills->setFocusPolicy(suggestions.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    const std::shared_ptr<const QStringList>& known = loginSuggestionsState().value();
    showRow(this, m_pills, known && !known->isEmpty(), !suggestions.isEmpty());
}
