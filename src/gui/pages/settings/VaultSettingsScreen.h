#pragma once

// The settings of the open vault ("Settings", pushed by the vault screen): the
// vault's entries (VaultSettingsView), then "Global settings" with the
// application-wide entries, the legal links and the version line.
//
// VaultSettingsView ("_VaultSettingsView") follows the current vault, its
// name, the auto-lock delay and its maximum and the trusted-person status;
// each entry is followed by a divider:
// - the heading "Settings for vault <name>";
// - "Vault's password & biometry" pushes VaultPassword;
// - "Auto-lock delay" with its drop-down of the twelve delays: those above the
//   maximum are disabled and greyed (#111111 at 20 %), the default delay
//   (1800 s) is semi-bold while enabled, the selection follows the delay (a
//   disabled one included) and a choice runs storySetAutolockDelay;
// - "Lock when the desktop session is locked" with its switch, which follows
//   shouldAutolockWithSessionState; a toggle (of the switch or of the row)
//   runs storySetShouldAutolockWithSession;
// - "Rename vault" (no current vault or a personal one): the text dialog with
//   the name check, then storyRenamePersoVault;
// - "Export data": the export flow;
// - "Fallback unlocking requests" (a Pro vault whose user approves them)
//   pushes ShamirApprovalPage through the ScreenFactory;
// - "Delete vault on this device" (red): storyDeleteUnlockedVault with the
//   kind's confirmation, then back to the first screen and the toast.

#include "gui/app/Route.h"

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <memory>

class Navigator;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QStandardItemModel;
class SettingsEntry;
class SettingsFlagHook;

class VaultSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t kDefaultDelay = 1800;

    explicit VaultSettingsView(QWidget* parent = nullptr);
    ~VaultSettingsView() override;

    QLabel* heading() const { return m_heading; }
    SettingsEntry* passwordEntry() const { return m_password; }
    SettingsEntry* autolockEntry() const { return m_autolock; }
    SettingsEntry* sessionLockEntry() const { return m_sessionLock; }
    SettingsEntry* renameEntry() const { return m_rename; }
    SettingsEntry* exportEntry() const { return m_export; }
    SettingsEntry* fallbackEntry() const { return m_fallback; }
    SettingsEntry* deleteEntry() const { return m_delete; }
    QComboBox* autolockCombo() const { return m_combo; }
    QCheckBox* sessionLockSwitch() const { return m_sessionLockSwitch; }
    QStandardItemModel* autolockModel() const { return m_model; }

    // The flows of the entries.
    QCoro::Task<> onRenameVaultPressed();
    QCoro::Task<> onDeleteVaultPressed();

private:
    void refresh();
    void refreshAutolock();

    QLabel* m_heading;
    SettingsEntry* m_password;
    SettingsEntry* m_autolock;
    SettingsEntry* m_sessionLock;
    SettingsEntry* m_rename;
    SettingsEntry* m_export;
    SettingsEntry* m_fallback;
    SettingsEntry* m_delete;
    QComboBox* m_combo;
    QCheckBox* m_sessionLockSwitch;
    QStandardItemModel* m_model;
    std::unique_ptr<SettingsFlagHook> m_trustedPerson;
    Subscription m_currentVault;
    Subscription m_name;
    Subscription m_delay;
    Subscription m_maxDelay;
    Subscription m_lockWithSession;
};

class VaultSettingsScreen : public Route {
    Q_OBJECT
public:
    explicit VaultSettingsScreen(QWidget* parent = nullptr);

    VaultSettingsView* vaultSettings() const { return m_view; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    VaultSettingsView* m_view;
    QScrollArea* m_scroll;
};
