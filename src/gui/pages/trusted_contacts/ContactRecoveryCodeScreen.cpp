/*
 * Builds the screen that shows a contact a recovery code, and holds the helper that unwinds
 * navigation to the vault screen. The constructor does the work: the backup kind picks the route
 * name, the title and the story call that turns the code into a link, and the widgets are then
 * stacked from top to bottom. The app bar's back action and the finish button both run the helper,
 * so leaving also drops the screens in between.
 */
#include "gui/pages/trusted_contacts/ContactRecoveryCodeScreen.h"

#include "business_logic/services/DateFormatter.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/ContactScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TransferCodeView.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

void popContactScreensToVault(Route& screen) {
    // The screen's own navigator comes first, the current one is the fallback. With neither,
    // nothing happens.
    Navigator* navigator = screen.navigator() ? screen.navigator() : Navigator::current();
    if (!navigator) return;
    // Routes are matched by name, so the popping stops at the vault only while its route is called
    // VaultScreen.
    navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
}

ContactRecoveryCodeScreen::ContactRecoveryCodeScreen(Backup backup, QString contactName, DateTimeValue expirationDate,
                                                     QString code, QWidget* parent)
    : Route(backup == Backup::data ? QStringLiteral("ContactBackupToRestoreScreen")
                                     : QStringLiteral("ContactMasterPasswordToRestoreScreen"),
            Kind::page, parent),
      m_backup(backup) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    const QString title = backup == Backup::data ? tr("Send backup to restore")
                                                   : tr("Send master password backup to restore");
    page->addWidget(makePageAppBar(title, [this] { popContactScreensToVault(*this); }, &m_title));

    QVBoxLayout* column = nullptr;
    page->addWidget(makeScrollingColumn(&column), 1);
    const QLocale locale(AppLocalizations::current().localeName());
    // One arg() call fills the three places in a single pass, so a contact name containing "%2" is
    // not taken for the place of the date, as it would be with chained calls.
    m_instruction = new QLabel(tr("Send or show this code to %1 for scanning or copying. This code will expire on %2 "
                                  "at %3.")
                                   .arg(externalDisplayText(contactName),
                                        getLocalizedYMDSlashDateString(expirationDate, locale),
                                        getLocalizedHmTimeString(expirationDate, locale)));
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setWordWrap(true);
    m_instruction->setFont(OstrelFont::bodyNormal().font);
    column->addWidget(m_instruction);
    column->addSpacing(24);

    ContactScreenStories& stories = storyInterface<ContactScreenStories>();
    const QString link = backup == Backup::data ? stories.buildDataBackupProtocolLink(code)
                                                  : stories.buildPasswordBackupProtocolLink(code);
    m_codeView = new TransferCodeView(link, code, tr("Code"));
    column->addWidget(m_codeView);
    column->addSpacing(24);
    m_finish = new FilledPurpleButton([this] { popContactScreensToVault(*this); }, tr("Finish"));
    m_finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_finish);
    column->addStretch(1);
}
