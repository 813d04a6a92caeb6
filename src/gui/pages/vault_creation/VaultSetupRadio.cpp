/*
 * Builds the card that stands beside a radio button, switches it between its selected and
 * unselected look, and assembles the badge-and-text child for the vault kinds. makeVaultSetupCard
 * gives the frame its object name and its layout; styleVaultSetupCard relies on both, so it must
 * be handed a card made there, and it can run again at each change of the group value.
 */
#include "gui/pages/vault_creation/VaultSetupRadio.h"

#include "gui/theme/OstrelFont.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

// A null child gives an empty card that still has its layout. The card comes back without a
// parent, so the caller must place it.
QFrame* makeVaultSetupCard(QWidget* child) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("vaultSetupCard"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    if (child) column->addWidget(child);
    return card;
}

void styleVaultSetupCard(QFrame* card, bool selected) {
    // The inner margin takes up the border's difference: the child stays put.
    card->setStyleSheet(selected ? QStringLiteral("QFrame#vaultSetupCard { background: white; border: 3px solid "
                                                  "#4D54D1; border-radius: 8px; }")
                                 : QStringLiteral("QFrame#vaultSetupCard { background: white; border: 2px solid "
                                                  "transparent; border-radius: 8px; }"));
    // Border plus margin is 14 either way: 3 + 11 when selected, 2 + 12 when not.
    card->layout()->setContentsMargins(selected ? 11 : 12, selected ? 11 : 12, selected ? 11 : 12, selected ? 11 : 12);
    card->setProperty("selected", selected);
}

namespace {

QWidget* kindColumn(QWidget* label, const QString& description) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setContentsMargins(0, 0, 0, 0);
    if (label) badgeRow->addWidget(label);
    badgeRow->addStretch(1);
    layout->addLayout(badgeRow);
    auto* text = new QLabel(description);
    text->setWordWrap(true);
    text->setFont(OstrelFont::hintRegular().font);
    layout->addWidget(text);
    // VaultSetupRadio copies the child's accessible name to its radio button, so the name must be
    // set before the column is handed over.
    column->setAccessibleName(description);
    return column;
}

}  // namespace

CreateVaultSetupRadio::CreateVaultSetupRadio(CreateVaultChoice value, CreateVaultChoice groupValue,
                                             std::function<void(CreateVaultChoice)> onChanged, QWidget* label,
                                             const QString& description, QButtonGroup* group, QWidget* parent)
    : VaultSetupRadio<CreateVaultChoice>(value, groupValue, std::move(onChanged), kindColumn(label, description),
                                         group, parent) {}
