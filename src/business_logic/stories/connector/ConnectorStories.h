#pragma once

// The stories of connector accounts: accounts at partner websites that the
// system creates, signs in to and keeps up to date through the partner's
// account service (connector_api) instead of a login form.
//
// A partner's link ("tessaryn://protocol?url=...&buttonId=...", with
// "userId" and "connectionToken" when the partner has them) goes through
// handleConnectorLink: after the vault chooser answered (nothing is sent
// anywhere before), the stored account of that partner and user is looked up
// in the chosen vault (again after a full synchronisation of that vault, when
// another device may have stored it); without one, the personal server must
// know the address as a partner. The button's configuration is fetched, then:
// a stored account signs in and opens the partner's redirection; a
// connection token imports the partner account (its title asked before the
// partner is asked to export it, since the export sets a new password at the
// partner); otherwise the creation form opens with the button's fields.
//
// A partner's redirection address carries the connection token: it is opened
// only over https (plain http only to this machine), its query replaced by
// "userId" and "connectionToken", and never logged. No partner password,
// token or key reaches a log line or a report. What a partner already did is
// not undone after a later failure. The link values are read as form data
// ("+" a blank), as every link of the application.
//
// The slots are filled once by the application shell after its first frame;
// reading one that was never set is a LateInitializationError, which the story
// reports like any failure. Nothing is ever raised to the caller. UI thread only.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class TessarynException;

class ConnectorStories {
public:
    using OnText = std::function<void(QString text)>;

    // ---- the shell's slots ----------------------------------------------------
    static inline story::ChooseVault onRequestChooseVault;
    // The link's address is not a registered partner.
    static inline std::function<void()> onNotAPartnerError;
    // Given the partner address's host as proposed title: the title of the
    // imported account, or none.
    static inline std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> proposedTitle)>
        onRequestAccountNameForAutoImport;
    // The partner did not hand its account over; the error's text.
    static inline OnText onImportDataError;
    // The imported account was stored under that title.
    static inline OnText onAccountCreationSuccess;
    // Storing the imported account failed; the error's text.
    static inline OnText onAccountCreationError;
    // Opens the creation form for the partner's button.
    static inline std::function<void(QString url, QString buttonId, std::vector<ButtonFieldDeclaration> fields)>
        onGoToCreateConnectorAccount;
    // Signing in with the stored account failed; the error's text.
    static inline OnText onConnectError;
    // Any other failure of the link: the system's own error, or null.
    static inline story::OnErrorOrNone onLinkStoryError;

    // Every slot back to unset (tests).
    static void reset();

    // ---- stories ----------------------------------------------------------------

    // Scheme "tessaryn", host "protocol", with both "url" and "buttonId"
    // query parameters. The same link under another scheme is not one (any
    // web page could otherwise make the app contact a partner).
    static bool isConnectorProcotolLink(const QUrl& uri);

    // See above. Never raises.
    static QCoro::Task<> handleConnectorLink(QUrl uri);

    // From the creation form: fieldValues holds one text per declared field,
    // in order (an e-mail field's given as {"address": text}). The partner
    // account is made with an 18-character password, then stored in the
    // current vault, then signed in to and its redirection opened; the vault
    // list then searches for the title. Failures are reported under
    // "ConnectorStories.onCreateConnectorAccount", then onError(); an account
    // stored before a later failure stays.
    static QCoro::Task<> onCreateConnectorAccount(QString accountTitle, QString buttonId, QStringList fieldValues,
                                                  std::vector<ButtonFieldDeclaration> fields,
                                                  story::OnSuccess onError, story::OnSuccess onSuccess, QString url);

    // From the edition form: accountData is the account's fields, fieldValues
    // the new texts, one per field (only e-mail fields can be edited). Nothing
    // changed: onNoChange(). Changed e-mails go to the partner first
    // ("update-data"), then into the vault; then the name and the note, and
    // one full synchronisation. The partner's refusal (a system's own error
    // there) calls onUpdateError with it, reported under
    // "onEditConnectorAccount", and leaves name and note; other failures are
    // reported under "ConnectorStories.onEditConnectorAccount", then onError().
    static QCoro::Task<> onEditConnectorAccount(std::vector<SharedFieldStructure> accountData, QString name,
                                                QString note, QStringList fieldValues,
                                                ConnectorAccountStatePtr account, story::OnSuccess onError,
                                                story::OnSuccess onNoChange, story::OnSuccess onSuccess,
                                                story::OnTypedError onUpdateError);

    // From the account's tile: signs in and opens the partner's redirection,
    // under the loader only. A failure is reported under
    // "ConnectorStories.connect", then onError(error text).
    static QCoro::Task<> connect(QString login, OnText onError, QString password, QString url);
};
