#include "gui/pages/vault_list/VaultListScreen.h"

#include "gui/theme/OstrelFont.h"

#include <QLabel>
#include <QVBoxLayout>

VaultListScreen::VaultListScreen(QWidget* parent) : Route(Kind::page, parent), m_welcome(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_welcome->setObjectName(QStringLiteral("welcomeText"));
    m_welcome->setTextFormat(Qt::PlainText);
    m_welcome->setWordWrap(true);
    m_welcome->setAlignment(Qt::AlignCenter);
    m_welcome->setFont(OstrelFont::elementSubTitle().font);
    m_welcome->setText(tr("Welcome to Tessaryn, the password vault for teams and families."));
    layout->addStretch(1);
    layout->addWidget(m_welcome);
    layout->addStretch(1);
}
