#pragma once

// What an element's action menu asks of one element of the open vault: delete
// an internet account, secure code or connector account (the connector
// account first at its partner site), delete a credit card or IBAN, move an
// element to another folder, share it as a shared vault of its own, open one
// of an account's addresses.
//
// Each story runs as StoryRunner.h describes and never raises to its screen.
// Questions (confirmations, the folder picker, the display name) come first
// where the story asks them; a declined or empty answer ends the story
// quietly, without loader and without any outcome callback. Rights on
// elements of shared vaults are read from useAccessLevel: only an owner
// deletes, a move into a shared vault needs owner or editor rights there, and
// an element the user does not own moves only inside its shared vault.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/PaymentElement.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>

class CredentialStories {
public:
    using OnSuccess = story::OnSuccess;
    using AskConfirmation = story::AskConfirmation;
    using AskTargetFolder = story::AskTargetFolder;
    using AskMyName = story::AskMyName;

    // The callbacks of a deletion.
    struct DeletionCallbacks {
        // An internet account holding a one-time-password key: nothing asked.
        OnSuccess onTotpForbidden;
        AskConfirmation askConfirmation;
        OnSuccess onSuccess;
        OnSuccess onError;
        // The partner site's answers other than done, the account kept.
        OnSuccess onDeletionPending;
        OnSuccess onDeletionDenied;
        OnSuccess onDeletionCanceled;
        // The partner site failed: true deletes the account from the vault
        // only (then no success callback).
        AskConfirmation askForceDeletion;
    };

    // Order: key check, confirmation, log line "storyDeleteCredential:
    // credential=<name>, credentialID=<id>", then a user who does not own the
    // element ends it without a word. A connector account is deleted at its
    // partner's first; the loader closes, then done goes on to onSuccess and
    // the other answers to their callbacks.
    static QCoro::Task<> storyDeleteCredential(CredentialElementStatePtr credential, DeletionCallbacks callbacks);

    // Logged "storyDeletePaymentSecret", then the confirmation.
    static QCoro::Task<> storyDeletePaymentSecret(PaymentElementPtr paymentElement, AskConfirmation askConfirmation,
                                                  OnSuccess onSuccess, OnSuccess onError);

    // Asks the folder, logs "storyMoveCredential: credential=<name>,
    // credentialID=<id>, targetFolder=<name>, targetFolderID=<id>"; the folder
    // that already holds it does nothing at all; a target of a shared vault
    // where the user is neither owner nor editor calls onNoWriteAccess(); an
    // element of a shared vault the user does not own ends without a word.
    // Moved with synchronisation. A move between vaults that was not done at
    // once (finished at the next synchronisation, or the element kept where
    // it was) goes to onMoveUnfinished(e), whose message says which; every
    // other failure to onError().
    static QCoro::Task<> storyMoveCredential(CredentialElementStatePtr credential, AskTargetFolder pickTargetFolder,
                                             OnSuccess onNoWriteAccess, OnSuccess onSuccess, OnSuccess onError,
                                             story::OnTypedError onMoveUnfinished = nullptr);

    // After the confirmation, logs "storyShareCredential: credential=<name>,
    // credentialID=<id>"; makes a shared vault holding only this element,
    // where the element was. A personal vault first asks the user's display
    // name (given the vault's name); none, or only blanks, ends the story and
    // leaves the indicator as it was; the name goes as given. Shows no loader:
    // only the indicator runs.
    static QCoro::Task<> storyShareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                              AskMyName askMyName, OnSuccess onSuccess, OnSuccess onError);

    // Opens url in the default browser. A text that reads as no address calls
    // onError() at once. Logged "storyOpenAccountLink: url=<host>" (only the
    // host). An http address carrying its own user information first asks
    // askInsecureConfirmation (declined: the loader closes, no callback).
    // Only http and https are opened: another scheme, like an address the
    // desktop cannot open, ends in onError() without a report.
    static QCoro::Task<> storyOpenAccountLink(InternetAccountStatePtr account, QString url,
                                              AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                              OnSuccess onError);
};
