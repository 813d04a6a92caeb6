/*
 * One flag, m_shown, is worked out from the two observed values and the rest follows from it. A
 * change of either value leads to refresh(), which sets the flag, then the visibility, then has
 * the layout measure again. heightForWidth() reads the flag, so it must be set before
 * updateGeometry().
 */
#include "gui/widgets/OfflineWarning.h"

#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "gui/theme/OstrelFont.h"

#include <QLabel>

namespace {

constexpr int kMargin = 4;
constexpr qreal kWidthShare = 0.95;

}  // namespace

OfflineWarning::OfflineWarning(ObservableValue<bool>& online, ObservableValue<std::optional<CurrentVault>>& vault,
                               QWidget* parent)
    : QWidget(parent), m_online(online), m_vault(vault) {
    setObjectName(QStringLiteral("offlineWarning"));
    m_label = new QLabel(text(), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(OstrelFont::bodySemiBold().font);
    m_label->setStyleSheet(QStringLiteral("color: #E53E3E; background: transparent;"));
    // Both callbacks ignore their argument, since the state depends on the two values together.
    // The references are kept, so both values must outlive the widget.
    m_onlineSubscription = m_online.subscribe([this](const bool&) { refresh(); });
    m_vaultSubscription = m_vault.subscribe([this](const std::optional<CurrentVault>&) { refresh(); });
    refresh();
}

OfflineWarning::OfflineWarning(QWidget* parent) : OfflineWarning(connectivity(), currentVault(), parent) {}

QString OfflineWarning::text() {
    // The first line keeps its words together (no-break spaces).
    return tr("!!! OFFLINE MODE !!!") + QLatin1Char('\n') +
           tr("Your changes will NOT be saved if you lock your vault or quit the app before syncing.");
}

void OfflineWarning::refresh() {
    const std::optional<CurrentVault>& vault = m_vault.value();
    // With no current vault this is false before isPro is read.
    m_shown = vault && vault->isPro && !m_online.value();
    m_label->setVisible(m_shown);
    // Hidden, it takes no room in its parent's layout (never shown as a window of its own).
    if (!m_shown || parentWidget()) setVisible(m_shown);
    updateGeometry();
}

int OfflineWarning::heightForWidth(int width) const {
    if (!m_shown) return 0;
    // Measured at the width resizeEvent() gives the label, or the wrapped lines would not fit the
    // height. The cast drops the fraction: width 410 gives 389, placed at x = (410 - 389) / 2 =
    // 10.
    const int labelWidth = static_cast<int>(width * kWidthShare);
    return m_label->heightForWidth(labelWidth) + 2 * kMargin;
}

QSize OfflineWarning::sizeHint() const { return {width(), heightForWidth(width())}; }

void OfflineWarning::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int labelWidth = static_cast<int>(width() * kWidthShare);
    m_label->setGeometry((width() - labelWidth) / 2, kMargin, labelWidth, std::max(0, height() - 2 * kMargin));
}
