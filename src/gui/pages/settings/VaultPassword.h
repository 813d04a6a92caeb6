#pragma once

// The password and biometry screen of the open vault ("Vault's password &
// biometry", its one-line title shrunk to fit). Nothing without a current
// vault. Otherwise:
// - a Pro vault: its text and "Edit master password";
// - a personal vault with a password of its own: its text, the warning box
//   listing the devices that use another master password (when there are),
//   "Edit master password" and the red outlined "Remove password locking";
// - a personal vault on the built-in password: its text and "Define a master
//   password";
// then, for a vault with a password where the platform offers biometry, the
// biometry row and its switch; then, for a personal vault with a password,
// PersonalForgottenPasswordConfig.
//
// Edit: the password dialog through storyAuthenticateToUpdateMasterPassword,
// then the define-password flow. Remove: the orange "Continue" warning, the
// same authentication, then storyRemoveMasterPassword. Every step checks that
// the screen is still shown; a finished flow rebuilds the screen from the
// vault's password state.
//
// PersonalForgottenPasswordConfig: from the trusted contacts at each build,
// the accepted ones, among them those holding the master-password backup
// (protecting) and the others (free). No accepted contact: a text; some
// protecting: their rows, each with its deactivation button, and "Add another
// contact" while one is free; else "Activate forgotten password procedure".
// Activation picks among the free contacts (showTrustedContactPicker);
// deactivation asks the orange "Proceed" confirmation.

#include "gui/app/Route.h"

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <vector>

class FitTitleLabel;
class Navigator;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WarningContainer;

class PersonalForgottenPasswordConfig : public QWidget {
    Q_OBJECT
public:
    explicit PersonalForgottenPasswordConfig(QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    // The protecting contacts' names and deactivation buttons, in list order.
    const std::vector<QLabel*>& contactNames() const { return m_names; }
    const std::vector<QPushButton*>& deactivateButtons() const { return m_deactivate; }
    // "Add another contact" or "Activate forgotten password procedure"; null when none shows.
    QPushButton* activateButton() const { return m_activate; }

    QCoro::Task<> onActivatForgottenPasswordProcedurePressed();
    QCoro::Task<> onDeactivateForgottenPasswordProcedurePressed(TrustedContactState contact);

private:
    void build();

    QVBoxLayout* m_content;
    QWidget* m_body = nullptr;
    QLabel* m_text = nullptr;
    std::vector<QLabel*> m_names;
    std::vector<QPushButton*> m_deactivate;
    QPushButton* m_activate = nullptr;
    std::vector<TrustedContactState> m_free;
    Subscription m_contacts;
};

class VaultPassword : public Route {
    Q_OBJECT
public:
    explicit VaultPassword(QWidget* parent = nullptr);

    FitTitleLabel* title() const { return m_title; }
    QLabel* text() const { return m_text; }
    WarningContainer* warning() const { return m_warning; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* defineButton() const { return m_define; }
    QCheckBox* biometrySwitch() const { return m_biometry; }
    PersonalForgottenPasswordConfig* forgottenPasswordConfig() const { return m_forgotten; }
    int redrawCount() const { return m_redraws; }

    // Draws the screen again from the vault's password state.
    void rebuild();

    QCoro::Task<> onEditPasswordPressed();
    QCoro::Task<> onRemovePasswordPressed();
    QCoro::Task<> onDefinePasswordPressed();
    QCoro::Task<> onBiometricChanged(bool enabled);

private:
    void build();

    FitTitleLabel* m_title = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_text = nullptr;
    WarningContainer* m_warning = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_define = nullptr;
    QCheckBox* m_biometry = nullptr;
    PersonalForgottenPasswordConfig* m_forgotten = nullptr;
    QVBoxLayout* m_page;
    int m_redraws = 0;
    Subscription m_devices;
    Subscription m_biometryState;
};
