#pragma once

// The screens that add a vault, in the creation frame (CreateVaultScaffold):
//
// CreateVaultScreen: the choice between a personal and a Pro vault (personal
// at first). "Back" returns to the vault list; "Continue" opens
// CreatePersoVaultScreen for a personal vault, else onChooseCreateProVault:
// the preconfigured Pro server is read (VaultCreationStories) and the set-up
// goes on with its configuration; no preconfiguration or an unknown server
// opens the address screen (CreateProVaultScreen), the latter after its
// toast; an unresolved host or another failure shows its toast and the
// choice stays.
//
// CreatePersoVaultScreen: the three ways of getting a personal vault (a new
// one at first). "Back" pops it; "Continue" opens CreateVirginVaultScreen,
// VaultPairingScreen or RecoverVaultScreen.
//
// Both keep their choice while shown and start afresh when pushed anew.
//
// CreateVirginVaultScreen: the new personal vault's name (the vault name
// rule, checked once the field is touched), the terms checkbox with its line
// (a press on the line opens the terms and leaves the box as it is) and the
// privacy policy tile. "Finish" (and Enter in the name field) only with a
// name, the terms accepted and no creation running: one press, one vault.
// A created vault: its toast, then the vault list with the new vault's
// screen above it, asking for a password set-up.

#include "gui/app/Route.h"
#include "gui/pages/vault_creation/VaultSetupRadio.h"
#include "gui/widgets/TextFields.h"

#include <QCoroTask>

#include <vector>

class CreateVaultScaffold;
class QCheckBox;

class CreateVaultScreen : public Route {
    Q_OBJECT

public:
    explicit CreateVaultScreen(QWidget* parent = nullptr);

    CreateVaultChoice choice() const { return m_choice; }
    const std::vector<CreateVaultSetupRadio*>& cards() const { return m_cards; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> onChooseCreateProVault();

private:
    void select(CreateVaultChoice choice);
    void onContinue();

    CreateVaultChoice m_choice = CreateVaultChoice::personal;
    bool m_running = false;
    std::vector<CreateVaultSetupRadio*> m_cards;
    CreateVaultScaffold* m_scaffold = nullptr;
};

class CreatePersoVaultScreen : public Route {
    Q_OBJECT

public:
    explicit CreatePersoVaultScreen(QWidget* parent = nullptr);

    PersoVaultCreationChoice choice() const { return m_choice; }
    const std::vector<VaultSetupRadio<PersoVaultCreationChoice>*>& cards() const { return m_cards; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

private:
    void select(PersoVaultCreationChoice choice);

    PersoVaultCreationChoice m_choice = PersoVaultCreationChoice::virgin;
    std::vector<VaultSetupRadio<PersoVaultCreationChoice>*> m_cards;
    CreateVaultScaffold* m_scaffold = nullptr;
};

class CreateVirginVaultScreen : public Route {
    Q_OBJECT

public:
    explicit CreateVirginVaultScreen(QWidget* parent = nullptr);

    FreezeSafeTextFormField* nameField() const { return m_name; }
    QCheckBox* termsBox() const { return m_terms; }
    QWidget* termsText() const { return m_termsText; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> onFinishPressed();

private:
    bool canFinish() const { return m_nameNotEmpty && m_termsAccepted && !m_running; }
    void refreshFinish();

    Form m_form;
    FreezeSafeTextFormField* m_name = nullptr;
    QCheckBox* m_terms = nullptr;
    QWidget* m_termsText = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
    bool m_termsAccepted = false;
    bool m_nameNotEmpty = false;
    bool m_running = false;
};

// Registers the creation screens (and RecoverVaultScreen, ForgottenPasswordScreen) by their names in the ScreenFactory.
void registerVaultCreationScreens();
