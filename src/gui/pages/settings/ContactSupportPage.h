#pragma once

// The support request page ("Need to be recontacted?"), pushed by the
// contact-support entry: the coloured title, the help-centre box and the form.
// At a body width of 900 or more two columns (title and form on the left,
// the 280-wide help box on the right, 24 apart), below that one column
// (title, form, help box); one layout re-arranged as the page is resized.
//
// The form keeps its state for the page's life: the chosen vault index (the
// current vault's; without one the first vault's; none without vaults), the
// subject ("technical_issue" first), the e-mail (defaultEmailForSupportForm
// at first) and the message. The vault choice shows only with no current
// vault and two vaults or more. Once after the first build and at each
// change of the chosen index, the chosen vault's e-mail (a Pro vault's)
// replaces the e-mail field's text, or the field is cleared (a personal
// vault's). Fields are checked on submission only; a sent request shows
// "Email sent." and pops to the first screen (no current vault when the
// page was built) or down to VaultScreen.

#include "gui/app/Route.h"

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QFrame>
#include <QLabel>

#include <cstdint>
#include <optional>

class FreezeSafeTextFormField;
class QBoxLayout;
class QComboBox;
class QPushButton;
class QScrollArea;

// "Contact your Tessaryn by Ostrel support team", the brand words in #8DABFF.
class ContactSupportTitle : public QLabel {
    Q_OBJECT
public:
    explicit ContactSupportTitle(QWidget* parent = nullptr);
    // The rich text of a title split on the brand words (each piece escaped).
    static QString colorCompanyName(const QString& title);
};

class ContactSupportHelpSection : public QFrame {
    Q_OBJECT
public:
    explicit ContactSupportHelpSection(QWidget* parent = nullptr);
    QPushButton* helpCenterButton() const { return m_button; }
    // The public web site's help centre.
    static QString helpCenterUrl();

private:
    QPushButton* m_button;
};

class ContactSupportForm : public QWidget {
    Q_OBJECT
public:
    explicit ContactSupportForm(QWidget* parent = nullptr);

    // The vault choice's label and drop-down (hidden when no choice is offered).
    QWidget* vaultChoice() const { return m_vaultChoice; }
    QComboBox* vaultCombo() const { return m_vaultCombo; }
    QComboBox* subjectCombo() const { return m_subjectCombo; }
    FreezeSafeTextFormField* emailField() const { return m_email; }
    FreezeSafeTextFormField* messageField() const { return m_message; }
    QPushButton* submitButton() const { return m_submit; }
    std::optional<int64_t> chosenVaultIndex() const { return m_vaultIndex; }
    const QString& subject() const { return m_subject; }

    void submit();

private:
    void fillVaultChoice();
    void chooseVault(std::optional<int64_t> index);
    void prefillEmail();
    QCoro::Task<> send();

    std::optional<int64_t> m_vaultIndex;
    QString m_subject = QStringLiteral("technical_issue");
    bool m_hadCurrentVault = false;
    bool m_sending = false;
    QWidget* m_vaultChoice;
    QComboBox* m_vaultCombo;
    QComboBox* m_subjectCombo;
    FreezeSafeTextFormField* m_email;
    FreezeSafeTextFormField* m_message;
    QPushButton* m_submit;
    Subscription m_vaultList;
};

class ContactSupportPage : public Route {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 900;
    static constexpr int kHelpWidth = 280;

    explicit ContactSupportPage(QWidget* parent = nullptr);

    ContactSupportTitle* title() const { return m_title; }
    ContactSupportHelpSection* helpSection() const { return m_help; }
    ContactSupportForm* form() const { return m_form; }
    bool isTwoColumns() const { return m_twoColumns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool twoColumns);

    ContactSupportTitle* m_title;
    ContactSupportHelpSection* m_help;
    ContactSupportForm* m_form;
    QScrollArea* m_scroll;
    QBoxLayout* m_columns;
    QWidget* m_sideGap;
    QWidget* m_helpGapAfter;
    bool m_twoColumns = false;
};
