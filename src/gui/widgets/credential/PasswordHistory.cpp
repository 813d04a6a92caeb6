/*
 * Builds a scrollable list of past passwords, one card per entry. Each tile owns a hidden flag
 * that drives what is shown: a tap on the card or its eye button flips the flag, and the
 * subscription then rewrites the label through refresh. Copy and restore work from the stored
 * entry, not from the label, so they give the real password even while it is masked. The page
 * decides which tile is last and gives each tile its own copy of the restore callback.
 */
#include "gui/widgets/credential/PasswordHistory.h"

#include "business_logic/services/DateFormatter.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/theme/Icons.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/DisplayHelpers.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"

#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

PasswordHistoryTile::PasswordHistoryTile(PasswordHistoryEntry entry, bool isLast, OnRestore onRestore, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)) {
    const QLocale locale(AppLocalizations::current().localeName());
    m_password = new TileCardTextSubtitle(QString());
    m_password->setObjectName(QStringLiteral("historyPassword"));
    m_obscure = new ObscureTextButton(m_hidden, 24, tr("password"));
    m_copy = new ClipboardButton(m_entry.password, tr("Password"), /*sensitive=*/true);
    std::function<void()> restore;
    // Without a callback, or on the last entry, restore stays empty, and the button is built with
    // nothing to run.
    if (!isLast && onRestore) {
        restore = [onRestore = std::move(onRestore), password = m_entry.password] { onRestore(password); };
    }
    m_restore = new IconButton(std::move(restore));
    m_restore->setIconOnly(Icons::icon(u"restore", QColor(0x32, 0x32, 0x32)), tr("Restore password"));
    m_restore->setObjectName(QStringLiteral("restorePassword"));
    m_card = new TileCard(getLocalizedYMDHmDateTimeString(m_entry.date, locale), m_password,
                          [this] { m_hidden.setValue(!m_hidden.value()); }, {m_obscure, m_copy, m_restore});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    // The subscription captures this; it is the last member declared, so it is destroyed before
    // the flag and the entry it reads.
    m_subscription = m_hidden.subscribe([this](const bool& hidden) { refresh(hidden); });
    // The label was created with empty text, so it gets its first, masked content here.
    refresh(m_hidden.value());
}

void PasswordHistoryTile::refresh(bool hidden) {
    m_password->setText(hidden ? hideCharacters(m_entry.password) : m_entry.password);
}

PasswordHistory::PasswordHistory(std::vector<PasswordHistoryEntry> entries, PasswordHistoryTile::OnRestore onRestore,
                                 QWidget* parent)
    : Route(QStringLiteral("PasswordHistory"), Kind::page, parent) {
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(tr("Password history"), [this] { finish(); }, &m_title));
    column->setSpacing(8);
    for (size_t i = 0; i < entries.size(); ++i) {
        // With 3 entries only i = 2 gives i + 1 == 3, so the first two tiles can restore and the
        // third cannot.
        auto* tile = new PasswordHistoryTile(entries[i], i + 1 == entries.size(), onRestore);
        m_tiles.push_back(tile);
        column->addWidget(tile);
    }
    column->addStretch(1);
}
