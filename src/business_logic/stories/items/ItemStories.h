#pragma once

// The creation and edition of internet accounts, secure codes, credit cards
// and IBANs in the open vault, the restoration of a former password and the
// reading of an account's password history: what the account, code, card and
// IBAN forms and the password-history view ask.
//
// Each story runs as StoryRunner.h describes (log line, loader and
// indicator, the current vault's engine, report under the story's name and
// onError() on any failure) and never raises to its screen. The creations
// leave the synchronisation to the engine. An edition compares each field with
// the stored element in a fixed order, queues one edit event per changed field
// without synchronising, then runs one synchronisation when anything changed;
// its onSuccess says whether anything did.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The fields of an internet account's form.
struct InternetAccountForm {
    QString login;
    QString name;
    std::optional<QString> note;
    QString password;
    std::optional<TotpUrlDescriptor> totp;
    QStringList urls;
};

struct SecureCodeForm {
    QString code;
    QString name;
    std::optional<QString> note;
};

struct CreditCardForm {
    QString cardNumber;
    QString cardTitle;
    std::optional<QString> cvv;
    DateTimeValue expiryDate;
    QString nameOnCard;
    QString postalCode;
};

struct IbanForm {
    QString bic;
    QString holderName;
    QString ibanNumber;
    QString ibanTitle;
};

class ItemStories {
public:
    using OnSuccess = story::OnSuccess;
    using OnError = story::OnSuccess;
    // Given whether any field changed.
    using OnEdited = std::function<void(bool hasChange)>;

    // Creates the account in parentID (a folder of a shared vault when it holds
    // "/"), its addresses cleaned (validUrls), even when an identical account
    // exists. Logged "storyAddInternetAccount: name=<name>, parentID=<parentID>".
    static QCoro::Task<> storyAddInternetAccount(InternetAccountForm form, QString parentID, OnSuccess onSuccess,
                                                 OnError onError);
    // Logged "storyAddSecureCode: name=<name>, parentID=<parentID>".
    static QCoro::Task<> storyAddSecureCode(SecureCodeForm form, QString parentID, OnSuccess onSuccess,
                                            OnError onError);
    static QCoro::Task<> storyAddCreditCard(CreditCardForm form, OnSuccess onSuccess, OnError onError);
    static QCoro::Task<> storyAddIban(IbanForm form, OnSuccess onSuccess, OnError onError);

    // An account the current vault does not hold: onError() at once, without
    // log line or loader. Compares name, login, password, addresses (cleaned,
    // same texts in the same order), note (absent differs from empty) and
    // one-time-password key (all four fields), queues one edit per change,
    // calls onChangesQueued() (changed or not), then, when anything changed,
    // the full synchronisation. Logged "storyEditInternetAccount: name=<new
    // name>, internetAccountID=<id>".
    static QCoro::Task<> storyEditInternetAccount(QString internetAccountId, InternetAccountForm form,
                                                  OnSuccess onChangesQueued, OnEdited onSuccess, OnError onError);
    // The same for a code (name, code, note). Logged "storyEditSecureCode:
    // oldName=<stored name>, newName=<new name>, secureCodeId=<id>".
    static QCoro::Task<> storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                             OnError onError);
    // Compares title, number, name on card, expiry date (same instant and same
    // UTC flag), CVV and postal code, then, when anything changed, the main
    // vault's synchronisation with the state rebuilt. A card the vault does not
    // hold is a failure.
    static QCoro::Task<> storyEditCreditCard(QString creditCardId, CreditCardForm form, OnEdited onSuccess,
                                             OnError onError);
    // The same for an IBAN (BIC, holder name, number, title).
    static QCoro::Task<> storyEditIban(QString ibanId, IbanForm form, OnEdited onSuccess, OnError onError);

    // Makes password the account's password again, synchronised. Without an
    // open vault the story fails: nothing was restored.
    static QCoro::Task<> storyRestoreAccountPassword(QString accountId, QString password, OnSuccess onSuccess,
                                                     OnError onError);

    // The account's former passwords, oldest first, read from the current
    // vault's engine; no log line, loader or indicator.
    // story::NoCurrentVaultException (and the errors of story::currentEngine) without one.
    static std::vector<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId);
};
