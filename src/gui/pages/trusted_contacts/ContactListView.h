#pragma once

// The trusted-contacts tab of a personal vault (model/view over
// trustedContactListState, the model rebuilt on every change; the list frame,
// its keyboard and its blank row of 128 are the device lists' DeviceTileList).
//
// Header (ContactListHeader): the help text, the orange DANGER tile of the
// data backup while no contact holds my data backup (an empty list too), the
// DANGER tile of the password backup while shouldShowPasswordBackupWarning,
// and "No trusted contacts." centred when the list is empty.
//
// A tile (TrustedContactTile, the delegate): the person glyph, the name (bold,
// 20 px, plain text), the subtitle lines of contactSubtitleLines (the backup
// lines 16 in under their headings), "Invitation pending" at the right end
// when pending, then the ⋮ button. Up/Down, the Menu key and Shift+F10 as in
// the device lists.
//
// The menu (contactMenuEntries, built each time it opens) is an ActionMenu at
// most three quarters of the window wide; an entry runs its handler once the
// menu has closed. The handlers call the contact stories with their
// confirmation dialogs and answer with toasts; a declined or closed dialog
// shows none. A screen is pushed only while the list is still shown.
//
// The speed dial floats at the bottom right of the list, 16 from its edges:
// "Scan an invitation code" (NewContactScanScreen) and "Generate an
// invitation" (NewContactScreen).

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/pages/devices/DeviceTileList.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class ActionMenu;
class AdviceTile;
class QLabel;
class SpeedDial;

// The entries of a contact's menu.
enum class ContactTileAction {
    initDataBackup,
    cancelDataBackup,
    cancelMasterPasswordBackup,
    generateDataBackupCode,
    generateMasterPasswordBackupCode,
    reinvite,
    edit,
    delete_,
    giveBackupOfMyMasterPassword,
};

struct ContactMenuEntry {
    enum class Kind { heading, divider, entry };
    Kind kind = Kind::entry;
    std::optional<ContactTileAction> action;  // entries only
    QString label;                            // headings and entries
    QString iconName;                         // entries only
    bool destructive = false;                 // red text and glyph

    bool operator==(const ContactMenuEntry&) const = default;
};

// The menu of a contact in its present state, in order.
std::vector<ContactMenuEntry> contactMenuEntries(const TrustedContactState& contact);

struct ContactSubtitleLine {
    QString text;
    bool indented = false;  // a backup line under its heading

    bool operator==(const ContactSubtitleLine&) const = default;
};

// The subtitle of a contact's tile: the headings and backup lines exchanged.
std::vector<ContactSubtitleLine> contactSubtitleLines(const TrustedContactState& contact);

class ContactListModel : public DeviceListModel {
    Q_OBJECT
public:
    using DeviceListModel::DeviceListModel;

    void setContacts(std::vector<TrustedContactState> contacts);
    const std::vector<TrustedContactState>& contacts() const { return m_contacts; }
    const TrustedContactState& contactAt(int contact) const { return m_contacts[size_t(contact)]; }
    int deviceCount() const override { return static_cast<int>(m_contacts.size()); }

protected:
    QVariant deviceData(int contact, int role) const override;

private:
    std::vector<TrustedContactState> m_contacts;
};

// The painter of a contact's row.
class TrustedContactTile : public DeviceTileDelegate {
    Q_OBJECT
public:
    static constexpr int kIndent = 16;
    using DeviceTileDelegate::DeviceTileDelegate;

protected:
    void paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize tileSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ContactListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ContactListHeader(QWidget* parent = nullptr);

    void setState(bool dataWarning, bool passwordWarning, bool empty);
    QLabel* helpLabel() const { return m_help; }
    AdviceTile* dataWarning() const { return m_dataWarning; }
    AdviceTile* passwordWarning() const { return m_passwordWarning; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    QLabel* m_help;
    AdviceTile* m_dataWarning;
    AdviceTile* m_passwordWarning;
    QLabel* m_empty;
};

class ContactListView : public Route {
    Q_OBJECT
public:
    explicit ContactListView(QWidget* parent = nullptr);
    ~ContactListView() override;

    DeviceTileList* list() const { return m_list; }
    ContactListModel* listModel() const { return m_model; }
    ContactListHeader* header() const { return m_header; }
    SpeedDial* speedDial() const { return m_dial; }
    // The menu shown last (while open), or null.
    ActionMenu* openMenu() const;

    // The menu of a contact's tile.
    void showMenu(int contact, QPoint globalPosition);
    // The handler of an entry.
    void run(ContactTileAction action, const TrustedContactState& contact);

    QCoro::Task<> onInitBackupPressed(TrustedContactState contact);
    QCoro::Task<> onCancelDataBackupPressed(TrustedContactState contact);
    QCoro::Task<> onCancelMasterPasswordBackupPressed(TrustedContactState contact);
    QCoro::Task<> onSendBackupOfMyMasterPasswordToTrustedContact(TrustedContactState contact);
    QCoro::Task<> onGenerateDataBackupCodePressed(TrustedContactState contact);
    QCoro::Task<> onGenerateMasterPasswordBackupCodePressed(TrustedContactState contact);
    QCoro::Task<> onReinvitePressed(TrustedContactState contact);
    QCoro::Task<> onEditPressed(TrustedContactState contact);
    QCoro::Task<> onDeletePressed(TrustedContactState contact);

private:
    void reload();
    void push(Route* route);
    void placeDial();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ContactListModel* m_model;
    ContactListHeader* m_header;
    DeviceTileList* m_list;
    SpeedDial* m_dial = nullptr;
    ObservableValue<bool> m_dialOpen{false};
    QPointer<ActionMenu> m_menu;
    Subscription m_contacts;
    Subscription m_vault;
};
