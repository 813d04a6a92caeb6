#pragma once

// The internet account screens around InternetAccountFormWidget, and the
// key-entry screen of a one-time-password key.
//
// InternetAccountCreationScreen ("New account"): empty, or filled from a
// one-time-password link (issuer as title, account name as login, the key,
// no URL field); the folder picker when the vault has a folder besides the
// root. Save runs storyAddInternetAccount: "Account created" and back to the
// vault screen, or "An error occurred." and Save on again.
//
// InternetAccountEditionScreen ("Account edition"): the account as first
// found (none: an empty form whose save fails in the story). Save runs
// storyEditInternetAccount (never moving the account): back to the vault
// screen once the local changes are applied, "Account edited" after the
// synchronisation only when something changed, or "An error occurred." and
// Save on again. Toasts still show after the screen is gone.
//
// NewTotpScanScreen: a key typed in groups of four (base32 only: A-Z, a-z,
// 2-7, blanks ignored) pops the descriptor holding only that secret; a pasted
// "otpauth://" link pops the link's whole descriptor (algorithm, digits and
// period kept), an unreadable one shows "Invalid format". Back pops none.

#include "business_logic/services/totp/TotpInitialData.h"
#include "gui/app/Route.h"

#include <optional>

class FreezeSafeTextFormField;
class InternetAccountFormWidget;
class QPushButton;
class UseInternetAccount;

class InternetAccountCreationScreen : public Route {
    Q_OBJECT
public:
    explicit InternetAccountCreationScreen(std::optional<TotpInitialData> totpInitialData = std::nullopt,
                                           QWidget* parent = nullptr);
    InternetAccountFormWidget* form() const { return m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    InternetAccountFormWidget* m_form;
    bool m_focused = false;
};

class InternetAccountEditionScreen : public Route {
    Q_OBJECT
public:
    explicit InternetAccountEditionScreen(QString id, QWidget* parent = nullptr);
    ~InternetAccountEditionScreen() override;
    InternetAccountFormWidget* form() const { return m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_id;
    UseInternetAccount* m_account;
    InternetAccountFormWidget* m_form;
    bool m_focused = false;
};

class NewTotpScanScreen : public Route {
    Q_OBJECT
public:
    explicit NewTotpScanScreen(QWidget* parent = nullptr);

    // The key field's validator: "This field is required" for nothing but
    // white space, "Invalid format" for anything but base32 letters and digits.
    static std::optional<QString> keyError(const QString& text);

    FreezeSafeTextFormField* keyField() const { return m_key; }
    QPushButton* validateButton() const { return m_validate; }
    // Validates and pops the descriptor of the key.
    void onSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A pasted text: a readable link pops its descriptor; true when taken.
    bool onPaste(const QString& text);

    FreezeSafeTextFormField* m_key;
    QPushButton* m_validate;
    bool m_linkRefused = false;
    bool m_focused = false;
};

// Registers in the ScreenFactory the three screens ("InternetAccountCreationScreen"
// with an optional "totpInitialData", "InternetAccountEditionScreen" with "id",
// "NewTotpScanScreen", which pops a TotpUrlDescriptor), the generator sheet
// ("showPasswordGeneratorBottomSheet" or "PasswordGenerator", which pops the
// chosen QString) and the login suggestion row for other forms
// ("LoginSuggestions" with "typed" (QString) and "onSelected"
// (std::function<void(QString)>); later typed texts through
// route->setProperty("typed", text)).
void registerInternetAccountScreens();
