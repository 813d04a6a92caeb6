#pragma once

// The screen side of the deep links: every slot the link stories call back
// through, and the dispatcher's confirmation before a Pro set-up or a
// device-pairing link acts. All of them act on the current navigator (no
// screen is at hand when a link arrives); codes, names, addresses and account
// texts a link brings are shown as plain text.
//
// | Slot                                        | The screens                                        |
// |---------------------------------------------|----------------------------------------------------|
// | PersoPairingStories::goToPairing            | push "VaultPairingScreen" (code)                   |
// | ProSetupStory::onLinkParseSuccess           | push "CreateProVaultScreen" (url)                  |
// | contactProtocolRequestChooseVaultToUnlock   | the vault chooser, personal vaults only: the index |
// | contactProtocolOnSuccess                    | push "NewContactSetNameScreen" (data), until closed |
// | the four contact errors                     | their error toasts                                 |
// | TotpLinkStory::requestChooseVault           | the vault chooser, all vaults                      |
// | TotpLinkStory confirmations                 | showConfirmationDialog CANCEL / OK                 |
// | TotpLinkStory::onRequestToPickAnAccount     | showInternetAccountPicker                          |
// | TotpLinkStory::onStartInternetAccountCreation | push "InternetAccountCreationScreen" (totpInitialData) |
// | ConnectorStories::onRequestChooseVault      | the vault chooser, all vaults                      |
// | onRequestAccountNameForAutoImport           | push "showRequestConnectorAccountTitlePage"        |
// |                                             | (proposedTitle): its QString result, or none       |
// | onGoToCreateConnectorAccount                | push "CreateConnectorAccountScreen" (url, buttonId, |
// |                                             | fields) when the navigator has a screen            |
// | the other connector and TOTP slots          | their toasts                                       |
//
// A chooser answers the vault chosen, or none when it was closed, replaced
// by a newer chooser or removed by navigation. A question asked with no
// navigator (or, where it says so, no screen) answers no.

#include "business_logic/stories/app_stories/app_links/TessarynAppLinks.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

class AppLinkSlots {
    Q_DECLARE_TR_FUNCTIONS(AppLinkSlots)

public:
    // Fills every slot of the table and TessarynAppLinks::confirmLinkAction.
    static void fill();

    // The dispatcher's question before a Pro set-up link (shownText: the
    // server's host) or a device-pairing link (shownText: the code's first
    // part) acts: CANCEL / CONTINUE; true only from CONTINUE. No navigator or
    // no screen: false.
    static QCoro::Task<bool> confirmLinkAction(AppLinkKind kind, QString shownText);

    // The dialogs' content (the gallery too): the link's question (none for
    // another kind), and a TOTP question's CANCEL / OK.
    static std::optional<ConfirmationDialog::Options> linkConfirmation(AppLinkKind kind, const QString& shownText);
    static ConfirmationDialog::Options okConfirmation(const QString& message);

    // The texts of the questions.
    static QString confirmationToEditAnExistingAccountText(const QString& description);
    static QString confirmationToEditAccountText(const QString& name, const QString& login);
    static QString confirmationToCreateAccountText();
    static QString contactChooserMessage();
    static QString totpChooserMessage();
    static QString connectorChooserMessage();
};
