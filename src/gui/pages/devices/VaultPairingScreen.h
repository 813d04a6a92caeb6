#pragma once

// The screen on which a new device receives a personal vault from a device
// that holds it (in the vault-creation frame): the vault's name on this
// device (required, not one of the personal vaults' names, checked as typed),
// the instructions, then the code field (PhysicalDataTransferCodeInput; a
// pasted pairing link puts its code in). The "code" of a pairing link fills
// the field at first.
//
// "Continue" and Enter in the code field check both fields, then run the
// pairing (one at a time): the password dialog when the story asks for the
// vault's password (closed: the story stops silently), a toast for each
// failure (both fields kept as typed), and on success "Vault <name> created",
// back to the vault list and, after the next frame, the new vault's screen.
//
// It opens with the focus in the name field (in the code field when a name is
// already there).

#include "gui/app/Route.h"
#include "gui/widgets/TextFields.h"

#include <QCoroTask>

#include <optional>

class CreateVaultScaffold;
class PhysicalDataTransferCodeInput;

class VaultPairingScreen : public Route {
    Q_OBJECT
public:
    explicit VaultPairingScreen(std::optional<QString> code = std::nullopt, QWidget* parent = nullptr);

    FreezeSafeTextFormField* nameField() const { return m_name; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    // "Continue": validates the form, then checkCode.
    void submit();
    QCoro::Task<> checkCode();

protected:
    // The first time: the focus in the name field, or in the code field when a name is typed.
    void showEvent(QShowEvent* event) override;

private:
    bool m_focused = false;
    Form m_form;
    FreezeSafeTextFormField* m_name = nullptr;
    PhysicalDataTransferCodeInput* m_code = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
    bool m_running = false;
};
