#pragma once

// The screens of connector (partner) accounts.
//
// ConnectorAccountAccountTitleDialog ("Import a connected account"): one field
// "Account title" holding the proposed title, checked at every change the user
// makes (empty: "This field is required"). CANCEL answers none, SAVE and Enter
// answer the text as typed (not trimmed) when it is valid; Escape is Cancel; a
// click outside does nothing. showRequestConnectorAccountTitlePage opens it.
//
// CreateConnectorAccountScreen(url, buttonId, fields): the current vault's name
// in the app bar; "Create new account for", a line break and the partner's
// address; the account title (required, starting with the host of the address
// read strictly, empty without one); then one entry per declared field, in
// order: the newsletter consent as the check box "Receive the newsletter",
// any other type as a one-line field labelled with the declaration's key,
// required only when the declaration is mandatory. An e-mail entry has the
// login suggestions under it and, in a Pro vault, starts with the vault
// user's e-mail. The entries start again from these values whenever the
// current vault changes; the title and the consent stay. Enter moves to the
// next entry; on the last entry of the list (when it is a text entry) it
// creates. "Send data and create account" checks the form and calls the
// creation story with the texts in the order of the fields, the consent as
// "true" when ticked and "" when not; the button stays disabled until the
// story answers (a double press would create two accounts at the partner), an
// error enables it again. Success: "Account created", then back to the vault
// screen when this screen still lives; error: "Account creation error: ".
//
// EditConnectorAccountScreen(account): "Account edition"; the title (required,
// Enter saves); one field per e-mail entry of the account's data, labelled
// with its key, holding its "address" (empty when unreadable): required and
// matching the e-mail expression from end to end, else "Invalid format"
// (Enter saves); entries of other types are neither shown nor changed; the
// note (several lines, no check); "Save". No change: the screen leaves
// without toast; success: "Account edited" and the screen leaves; the
// partner's refusal: "Data update error: " and the exception's message, any
// other failure "Data update error: ", and the screen stays. The screen starts
// from the account it is given and does not follow its later changes.
//
// Everything the partner sent (its address, the field keys, the shared data)
// is shown as plain text; a key's "&" is no mnemonic. Field values are personal
// data: never logged, never in a tooltip or an accessible description.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/TextFields.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class LoginSuggestions;
class Navigator;
class QCheckBox;
class QLabel;
class TessarynButton;

class ConnectorAccountAccountTitleDialog : public AppDialog {
    Q_OBJECT
public:
    explicit ConnectorAccountAccountTitleDialog(const QString& proposedTitle, QWidget* parent = nullptr);

    FreezeSafeTextFormField* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

private:
    void save();

    FreezeSafeTextFormField* m_field;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

QCoro::Task<std::optional<QString>> showRequestConnectorAccountTitlePage(Navigator& navigator, QString proposedTitle);

class CreateConnectorAccountScreen : public Route {
    Q_OBJECT
public:
    // One entry per declared field: a text field, or the consent box.
    struct Entry {
        ButtonFieldDeclaration declaration;
        FreezeSafeTextFormField* field = nullptr;
        QCheckBox* consent = nullptr;
        LoginSuggestions* suggestions = nullptr;
    };

    CreateConnectorAccountScreen(QString url, QString buttonId, std::vector<ButtonFieldDeclaration> fields,
                                 QWidget* parent = nullptr);

    // The host of the address read strictly; empty when it does not parse or has none.
    static QString proposedTitleOf(const QString& url);

    QLabel* vaultNameLabel() const { return m_vaultName; }
    QLabel* heading() const { return m_heading; }
    FreezeSafeTextFormField* titleField() const { return m_title; }
    const std::vector<Entry>& entries() const { return m_entries; }
    TessarynButton* createButton() const { return m_create; }
    // Checks the form and, when it is valid, runs the creation.
    void create();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The texts of the entries back to their starting values for the current vault.
    void resetEntries();
    // Enter in the entry at index (-1: the title).
    void moveOnFrom(int index);
    void setCreateEnabled(bool enabled);

    QString m_url;
    QString m_buttonId;
    std::vector<ButtonFieldDeclaration> m_fields;
    Form m_form;
    QLabel* m_vaultName = nullptr;
    QLabel* m_heading = nullptr;
    FreezeSafeTextFormField* m_title = nullptr;
    std::vector<Entry> m_entries;
    TessarynButton* m_create = nullptr;
    Subscription m_vaultNameSubscription;
    Subscription m_currentVaultSubscription;
    bool m_focused = false;
};

class EditConnectorAccountScreen : public Route {
    Q_OBJECT
public:
    explicit EditConnectorAccountScreen(ConnectorAccountStatePtr account, QWidget* parent = nullptr);

    FreezeSafeTextFormField* titleField() const { return m_title; }
    // The e-mail fields, in the order of the account's data.
    const std::vector<FreezeSafeTextFormField*>& emailFields() const { return m_emailFields; }
    FreezeSafeTextFormField* noteField() const { return m_note; }
    TessarynButton* saveButton() const { return m_save; }
    // Checks the form and, when it is valid, runs the edition.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConnectorAccountStatePtr m_account;
    std::vector<SharedFieldStructure> m_emailEntries;
    Form m_form;
    FreezeSafeTextFormField* m_title = nullptr;
    std::vector<FreezeSafeTextFormField*> m_emailFields;
    FreezeSafeTextFormField* m_note = nullptr;
    TessarynButton* m_save = nullptr;
    bool m_focused = false;
};

// Registers the title dialog ("showRequestConnectorAccountTitlePage", given
// "proposedTitle"), the creation screen (given "url", "buttonId" and "fields")
// and the edition screen (given "account") with the ScreenFactory.
void registerConnectorAccountScreens();
void unregisterConnectorAccountScreens();
