#pragma once

// The body of an unfolded internet account: a column of field cards chosen by
// the user's level on the account (followed while the body is shown):
//
// 1. login (when not empty; any level): a sensitive copy; a tap copies;
// 2. password (when not empty): without the right to see secrets a
//    "Forbidden access." card; otherwise the password masked at first, the
//    history button, show/hide and a sensitive copy; a tap copies;
// 3. advice (a password, the right to see it and a rating): a bar coloured by
//    the rating over the advice text;
// 4. the one-time-password card (TotpCard) when the account has a key;
// 5. one card per non-empty address: open (and a tap) through the story,
//    which asks first before an insecure address; a copy that is sensitive
//    only when the address carries user information;
// 6. the note card (NoteCard) when the note is not empty.
//
// Copies go through ClipboardButton's copy and toasts. A secret the user may
// not see never reaches any widget, tooltip or accessible name.

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QWidget>

#include <memory>

class ClipboardButton;
class QLabel;
class QVBoxLayout;
class TileCard;

// True for the levels that may see secrets (reader, editor, owner).
bool maySeeSecrets(const AccessLevel& level);

// Whether an address names a user ("user:password@host"): its copy is sensitive.
bool urlCarriesUserInfo(const QString& url);

class PasswordCard : public QWidget {
    Q_OBJECT
public:
    PasswordCard(QString password, QString accountId, QWidget* parent = nullptr);

    const QString& displayedPassword() const { return m_password; }
    bool isObscured() const { return m_obscured.value(); }
    TileCard* card() const { return m_card; }
    QLabel* passwordLabel() const { return m_label; }
    void showHistory();
    void copy();

private:
    void setDisplayedPassword(const QString& password);
    void refresh();

    QString m_password;
    QString m_accountId;
    ObservableValue<bool> m_obscured{true};
    Subscription m_subscription;
    TileCard* m_card;
    QLabel* m_label;
    ClipboardButton* m_copy;
};

class InternetAccountTileContent : public QWidget {
    Q_OBJECT
public:
    explicit InternetAccountTileContent(InternetAccountStatePtr account, QWidget* parent = nullptr);

    const InternetAccountStatePtr& account() const { return m_account; }
    bool maySee() const;
    PasswordCard* passwordCard() const { return m_passwordCard; }

    // The shortcuts of the list's current row: Ctrl+C the password, Ctrl+B the
    // login, like the cards' copies (nothing when blind or empty).
    static void copyPassword(const InternetAccountState& account, bool maySee);
    static void copyLogin(const InternetAccountState& account);

    // Opens one of the account's addresses through the story.
    void openLink(const QString& url);

private:
    void rebuild();

    InternetAccountStatePtr m_account;
    std::shared_ptr<ObservableValue<AccessLevel>> m_level;
    Subscription m_levelSubscription;
    QVBoxLayout* m_layout;
    PasswordCard* m_passwordCard = nullptr;
};
