#pragma once

// The two screens that take a one-time code a trusted contact generated:
//
// RecoverVaultScreen (in the creation frame): a personal vault rebuilt from
// the data backup the contact keeps. The new vault's name (the vault name
// rule; Enter moves to the code), the instruction, then the code field (a
// pasted data-backup link puts its code in). "Finish" (and Enter in the code
// field) checks both and runs the restore: a closed password dialog ends on
// the vault list with nothing created; a restored vault shows its toast and
// opens above the vault list.
//
// ForgottenPasswordScreen(vaultIndex): a personal vault's forgotten master
// password replaced with the contact's code (a pasted password-backup link
// puts its code in). The new password is chosen on the new master-password
// screen (typed twice, with its checks): leaving it changes nothing and keeps
// this screen. A changed password shows "Password updated" and ends on the
// unlocked vault's screen above the vault list.
//
// One submission at a time; a failure shows its toast and leaves the fields
// as typed.

#include "gui/app/Route.h"
#include "gui/widgets/TextFields.h"

#include <QCoroTask>

#include <cstdint>

class CreateVaultScaffold;
class PhysicalDataTransferCodeInput;
class QPushButton;

class RecoverVaultScreen : public Route {
    Q_OBJECT

public:
    explicit RecoverVaultScreen(QWidget* parent = nullptr);

    FreezeSafeTextFormField* nameField() const { return m_name; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    // "Finish": validates, then checkCode with the field's code.
    void finish();
    QCoro::Task<> checkCode(QString code);

private:
    Form m_form;
    FreezeSafeTextFormField* m_name = nullptr;
    PhysicalDataTransferCodeInput* m_code = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
    bool m_running = false;
};

class ForgottenPasswordScreen : public Route {
    Q_OBJECT

public:
    explicit ForgottenPasswordScreen(int64_t vaultIndex, QWidget* parent = nullptr);

    int64_t vaultIndex() const { return m_vaultIndex; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    QPushButton* validateButton() const { return m_validate; }

    // "Validate": validates, then onValidatePressed.
    void validate();
    QCoro::Task<> onValidatePressed();

private:
    int64_t m_vaultIndex;
    Form m_form;
    PhysicalDataTransferCodeInput* m_code = nullptr;
    QPushButton* m_validate = nullptr;
    bool m_running = false;
};
