#pragma once

// The four screens that make two personal-vault users trusted contacts.
//
// Inviting side:
// - NewContactScreen ("Generate an invitation (1/2)"): the contact's name
//   (contactNameValidator) and the user's own name for this invitation
//   (the current vault's name at first; may stay empty). "Next" and Enter in
//   either field invite (one at a time); success opens NewContactQRScreen
//   while this screen is shown, a failure shows "An error occurred." and keeps
//   what was typed. With an initial name it invites that contact again.
// - NewContactQRScreen ("Generate an invitation (2/2)"): the TransferCodeView
//   of the invitation's QR link, then the invitation message (plain wrapped
//   text in a light grey box, not selectable: it holds the code) with its
//   sensitive copy button, and "Finish" back to the vault screen.
//
// Invited side:
// - NewContactScanScreen: the code field (PhysicalDataTransferCodeInput; a
//   pasted invitation link puts its code in) and "Validate": the invitation
//   is read and NewContactSetNameScreen opened with it, while this screen
//   is shown; a cancelled invitation, one's own invitation and any other failure
//   each have their toast.
// - NewContactSetNameScreen: the name to give the inviter (the inviter's own
//   name at first, contactNameValidator), "Validate" accepts the invitation:
//   "Trusted contact <name> added" and back to the vault screen.
//
// Each form screen opens with the focus in its first empty field, else its
// first field. Names from other users are shown as plain text.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "gui/app/Route.h"
#include "gui/widgets/TextFields.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class AppLocalizations;
class ClipboardButton;
class FitTitleLabel;
class PhysicalDataTransferCodeInput;
class QLabel;
class QPushButton;
class TransferCodeView;

// Required; a text equal to initialName is accepted; a text equal (exactly,
// case included) to a listed contact's name is "Name already taken".
std::optional<QString> contactNameValidator(const QString& text, const std::optional<QString>& initialName,
                                            const std::vector<TrustedContactState>& contacts);

// The web form of an invitation link: origin + "/contact-protocol?name=" +
// vaultName + "&code=" + code, the values percent-encoded as the QR link's.
// The origin is the deployment's web application origin unless given.
QString buildContactInvitationLink(const QString& vaultName, const QString& code);
QString buildContactInvitationLink(const QString& vaultName, const QString& code, const QString& origin);

// The invitation message in that language, the expiry's date and time written in it.
QString buildContactInvitationMessage(const AppLocalizations& language, const QString& link,
                                      const DateTimeValue& expiry);

// The example first name of the name fields' hints.
QString contactNameHint();

class NewContactScreen : public Route {
    Q_OBJECT
public:
    explicit NewContactScreen(std::optional<QString> initialName = std::nullopt, QWidget* parent = nullptr);

    FreezeSafeTextFormField* contactNameField() const { return m_contactName; }
    FreezeSafeTextFormField* myNameField() const { return m_myName; }
    QPushButton* nextButton() const { return m_next; }

    void onNextPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> invite();

    std::optional<QString> m_initialName;
    Form m_form;
    FreezeSafeTextFormField* m_contactName = nullptr;
    FreezeSafeTextFormField* m_myName = nullptr;
    QPushButton* m_next = nullptr;
    bool m_focused = false;
    bool m_running = false;
};

class NewContactQRScreen : public Route {
    Q_OBJECT
public:
    NewContactQRScreen(QString contactName, QString vaultName, QString code, DateTimeValue expirationDate,
                       QWidget* parent = nullptr);

    TransferCodeView* codeView() const { return m_codeView; }
    QLabel* messageLabel() const { return m_message; }
    ClipboardButton* copyMessageButton() const { return m_copyMessage; }
    QPushButton* finishButton() const { return m_finish; }

private:
    TransferCodeView* m_codeView = nullptr;
    QLabel* m_message = nullptr;
    ClipboardButton* m_copyMessage = nullptr;
    QPushButton* m_finish = nullptr;
};

class NewContactScanScreen : public Route {
    Q_OBJECT
public:
    explicit NewContactScanScreen(QWidget* parent = nullptr);

    FitTitleLabel* titleLabel() const { return m_title; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    QPushButton* validateButton() const { return m_validate; }

    // Validates the form, then reads the invitation.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> retrieveContactNameAndNavigate();

    Form m_form;
    FitTitleLabel* m_title = nullptr;
    PhysicalDataTransferCodeInput* m_code = nullptr;
    QPushButton* m_validate = nullptr;
    bool m_focused = false;
    bool m_running = false;
};

class NewContactSetNameScreen : public Route {
    Q_OBJECT
public:
    explicit NewContactSetNameScreen(TrustedContactData data, QWidget* parent = nullptr);

    FitTitleLabel* titleLabel() const { return m_title; }
    FreezeSafeTextFormField* nameField() const { return m_name; }
    QPushButton* validateButton() const { return m_validate; }

    // Validates the form, then accepts the invitation.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> checkCode();

    TrustedContactData m_data;
    Form m_form;
    FitTitleLabel* m_title = nullptr;
    FreezeSafeTextFormField* m_name = nullptr;
    QPushButton* m_validate = nullptr;
    bool m_focused = false;
    bool m_running = false;
};

// Registers the contact list and the contact screens in the ScreenFactory.
void registerTrustedContactScreens();
