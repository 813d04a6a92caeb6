#pragma once

// What the bodies of the credential rows (account, secure code, connector
// account) and the secure-code screens ask (StoryInterface.h), with the
// story's arguments and callbacks in the story's order:
//
// - watchAccessLevel: the user's level on an element, followed while the
//   returned value lives (useAccessLevel with listen);
// - storyGetPasswordHistory / storyRestoreAccountPassword (ItemStories): an
//   account's former passwords, read at the press, and the restore of one;
// - storyOpenAccountLink (CredentialStories): opens one of an account's
//   addresses, asking first for an insecure one;
// - storyAddSecureCode / storyEditSecureCode (ItemStories);
// - connect (ConnectorStories): signs in to a partner and opens its page;
//   onError receives the partner's text;
// - onCreateConnectorAccount / onEditConnectorAccount (ConnectorStories): the
//   connector account screens' creation at a partner and edition.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "business_logic/stories/items/ItemStories.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CredentialTileStories {
public:
    using OnSuccess = story::OnSuccess;
    using OnEdited = std::function<void(bool hasChange)>;
    using AskConfirmation = story::AskConfirmation;
    using OnText = std::function<void(QString text)>;

    virtual ~CredentialTileStories() = default;

    // The level now, then each change while the value is held.
    virtual std::shared_ptr<ObservableValue<AccessLevel>> watchAccessLevel(const QString& elementId) = 0;

    virtual std::vector<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId) = 0;
    virtual QCoro::Task<> storyRestoreAccountPassword(QString accountId, QString password, OnSuccess onSuccess,
                                                      OnSuccess onError) = 0;
    virtual QCoro::Task<> storyOpenAccountLink(InternetAccountStatePtr account, QString url,
                                               AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                               OnSuccess onError) = 0;

    virtual QCoro::Task<> storyAddSecureCode(SecureCodeForm form, QString parentID, OnSuccess onSuccess,
                                             OnSuccess onError) = 0;
    virtual QCoro::Task<> storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                              OnSuccess onError) = 0;

    virtual QCoro::Task<> connect(QString login, OnText onError, QString password, QString url) = 0;
    virtual QCoro::Task<> onCreateConnectorAccount(QString accountTitle, QString buttonId, QStringList fieldValues,
                                                   std::vector<ButtonFieldDeclaration> fields, OnSuccess onError,
                                                   OnSuccess onSuccess, QString url) = 0;
    virtual QCoro::Task<> onEditConnectorAccount(std::vector<SharedFieldStructure> accountData, QString name,
                                                 QString note, QStringList fieldValues,
                                                 ConnectorAccountStatePtr account, OnSuccess onError,
                                                 OnSuccess onNoChange, OnSuccess onSuccess,
                                                 story::OnTypedError onUpdateError) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<CredentialTileStories> makeProduction();
};
