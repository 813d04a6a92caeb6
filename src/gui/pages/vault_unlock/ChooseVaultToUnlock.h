#pragma once

// The vault chooser, a page opened when a link needs a vault (a one-time
// password key, a connector sign-in, an invitation): the message, a divider
// and the vaults of the vault list (the personal ones alone when told so),
// rebuilt when the list changes; a close button in the top right corner
// ("Close"; Escape too) calls onCancel and pops the page.
//
// Pressing a row (a click, or Enter on the focused row): the vault already
// open is chosen without unlock; another one locks every vault, then goes
// through the unlock road. Once the vault is open: back to the vault list and,
// after that frame, onVaultChosen(index, isPro) and the vault screen. A
// cancelled or failed unlock leaves the chooser on screen.

#include "business_logic/services/foundation/ObservableValue.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "gui/app/Route.h"

#include <QCoroTask>

#include <functional>
#include <vector>

class ClickableArea;
class QPushButton;
class QVBoxLayout;

using OnVaultChosen = std::function<void(int64_t vaultIndex, bool isPro)>;

class ChooseVaultToUnlock : public Route {
    Q_OBJECT

public:
    ChooseVaultToUnlock(const QString& message, std::function<void()> onCancel, OnVaultChosen onVaultChosen,
                        bool onlyPersoVaults, QWidget* parent = nullptr);
    ~ChooseVaultToUnlock() override;

    const std::vector<ClickableArea*>& rows() const { return m_rows; }
    QPushButton* closeButton() const { return m_close; }
    // Cancels: onCancel, then the page pops (the close button and Escape).
    void cancel();
    // onCancel alone (a newer chooser replaces this one).
    void callOnCancel();

    // The back action (Escape) is the close button: onCancel, then the pop.
    bool allowsBackAction() override;

private:
    void rebuild();
    QCoro::Task<> choose(VaultPublicDescription description);

    std::function<void()> m_onCancel;
    OnVaultChosen m_onVaultChosen;
    bool m_onlyPersoVaults;
    bool m_choosing = false;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<ClickableArea*> m_rows;
    Subscription m_listSubscription;
};

// Removes any open chooser (its onCancel called), then pushes a new one on
// the current navigator; completes when it has been popped (at once without
// a navigator).
QCoro::Task<> showChooseVaultToUnlockPage(std::function<void()> onCancel, OnVaultChosen onVaultChosen,
                                          bool onlyPersoVaults, QString message);
