#pragma once

// The ⋮ menus of the credential list's rows, one per kind of row:
//
// - CredentialActionMenu: an internet account, secure code or connector account;
// - SharedCredentialActionMenu: a credential alone in its shared vault;
// - FolderMenuButton: a folder (given the level the list computed);
// - SharedFolderMenuButton: a folder that is a shared vault's root.
//
// Each is built afresh when it opens, from the user's level on the element,
// the selection, the current vault's kind and, for a folder, whether it may
// be shared (CredentialMenuStories), through credentialMenuEntries. The
// choice is signalled once the menu has closed; CredentialMenuActions.h runs
// it. Element names never go into an entry's text.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "gui/widgets/ActionMenu.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The values of each menu, in their declared order.
enum class CredentialAction { edit, move, select, unselect, share, delete_ };
enum class SharedCredentialAction { edit, move, select, unselect, unshare, leave, delete_, manageAccesses };
enum class FolderAction { rename, move, share, delete_ };
enum class SharedFolderAction { rename, move, leave, delete_, manageAccesses, unshare };

enum class CredentialMenuKind { credential, sharedCredential, folder, sharedFolder };

// What decides a menu's entries.
struct CredentialMenuFacts {
    CredentialMenuKind kind = CredentialMenuKind::credential;
    AccessLevel level = OwnerAccess;
    // The element's identifier holds "/": it lies inside a shared vault.
    bool insideSharedVault = false;
    // The element is in the selection (credential menus).
    bool selected = false;
    // The folder closes a cycle of parents (folder menu).
    bool isInCycle = false;
    // The folder may be shared (folder menu).
    bool canShare = false;
    // The current vault is a Pro vault (the accesses entry's screen).
    bool proVault = false;
};

// One entry: its menu's value (the enum's, as int), label, icon, whether it is
// red, enabled and follows a divider; the accesses entry names the screen it
// opens.
struct CredentialMenuEntry {
    int value = 0;
    QString label;
    QString iconName;
    bool red = false;
    bool enabled = true;
    bool dividerBefore = false;
    QString accessesScreen;  // the accesses entry only

    bool operator==(const CredentialMenuEntry&) const = default;
};

// The entries of a menu, in order: editing, moving and selecting need owner or
// editor rights; deleting, unsharing and managing recipients owner rights;
// other recipients may only leave. "Move to folder" of a credential or folder
// inside a shared vault the user does not own stays listed but disabled (its
// move would end without effect); a folder's Delete is disabled for a folder
// in a cycle of parents.
std::vector<CredentialMenuEntry> credentialMenuEntries(const CredentialMenuFacts& facts);

// The accesses entry: the people icon and "Manage access", decorated from the
// recipients' count of the element's shared vault.
class CredentialAccessesMenuContent {
public:
    struct Decoration {
        QString iconBadge;  // " ! ": nobody but the owner
        QString afterIcon;  // "+" and the other recipients' count
        bool operator==(const Decoration&) const = default;
    };
    // Nothing without a count; " ! " below 2; "+" and count − 1 from 2.
    static Decoration decorationFor(const std::optional<int64_t>& count);
    // The decoration of the element's count now.
    static Decoration decorationOf(const QString& elementId);
};

// The common part of the four menus: the entries added, the choice signalled.
class CredentialMenuBase : public ActionMenu {
    Q_OBJECT
public:
    const std::vector<CredentialMenuEntry>& entries() const { return m_entries; }
    // The entry of that value, or null.
    QAction* actionOf(int value) const;
    // The values shown, in order.
    std::vector<int> values() const;

signals:
    void chosen(int value);

protected:
    CredentialMenuBase(QString elementId, QWidget* parent);
    void build(const CredentialMenuFacts& facts);

private:
    QString m_elementId;
    std::vector<CredentialMenuEntry> m_entries;
};

class CredentialActionMenu : public CredentialMenuBase {
    Q_OBJECT
public:
    explicit CredentialActionMenu(CredentialElementStatePtr element, QWidget* parent = nullptr);
    QAction* actionOf(CredentialAction action) const { return CredentialMenuBase::actionOf(int(action)); }
};

class SharedCredentialActionMenu : public CredentialMenuBase {
    Q_OBJECT
public:
    explicit SharedCredentialActionMenu(CredentialElementStatePtr element, QWidget* parent = nullptr);
    QAction* actionOf(SharedCredentialAction action) const { return CredentialMenuBase::actionOf(int(action)); }
};

class FolderMenuButton : public CredentialMenuBase {
    Q_OBJECT
public:
    FolderMenuButton(std::shared_ptr<const FolderForDisplay> folder, AccessLevel level, QWidget* parent = nullptr);
    QAction* actionOf(FolderAction action) const { return CredentialMenuBase::actionOf(int(action)); }
};

class SharedFolderMenuButton : public CredentialMenuBase {
    Q_OBJECT
public:
    explicit SharedFolderMenuButton(std::shared_ptr<const FolderForDisplay> folder, QWidget* parent = nullptr);
    QAction* actionOf(SharedFolderAction action) const { return CredentialMenuBase::actionOf(int(action)); }
};
