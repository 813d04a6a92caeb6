/*
 * Turns what is known about a row into an ordered list of menu entries, and that list into the
 * actions of a popup menu. Each constructor gathers its facts from its arguments and the menu
 * stories, the credential ones also from the selection, then calls build once. build gets the list
 * from credentialMenuEntries, adds an action for each entry and makes it emit chosen with the
 * entry's value. These values are enum positions cast to int, so they mean something only together
 * with the kind of menu that emitted them. Facts are read at construction and not refreshed, so a
 * change of level or selection needs a new menu.
 */
#include "gui/widgets/credential/CredentialMenus.h"

#include "business_logic/business_state/search/SelectedCredentials.h"
#include "gui/services/CredentialMenuStories.h"
#include "gui/services/StoryInterface.h"

namespace {

// An owner passes this test too, so the "editor" conditions below include owners and the "owner"
// ones are the narrower.
bool menuMayEdit(AccessLevel level) { return level == OwnerAccess || level == EditorAccess; }

CredentialMenuEntry menuEntry(int value, QString label, QString iconName) {
    CredentialMenuEntry made;
    made.value = value;
    made.label = std::move(label);
    made.iconName = std::move(iconName);
    return made;
}

// Takes and returns the entry by value so that it can wrap menuEntry in one expression. The
// divider is only a flag here; build draws it before the entry.
CredentialMenuEntry menuRedAfterDivider(CredentialMenuEntry made) {
    made.red = true;
    made.dividerBefore = true;
    return made;
}

QString menuAccessesScreenOf(bool proVault) {
    return proVault ? QStringLiteral("ProSharedVaultInfosScreen") : QStringLiteral("PersoSharedVaultInfosScreen");
}

// The owner's last entries on a shared item: who can access it, then Delete in red.
void appendAccessesAndDelete(std::vector<CredentialMenuEntry>& entries, int manageAccesses, int remove, bool proVault) {
    CredentialMenuEntry accesses = menuEntry(manageAccesses, CredentialMenuBase::tr("Manage access"), QStringLiteral("people"));
    // A non-empty screen name is also the mark by which build recognises the entry to decorate
    // with the recipients' count.
    accesses.accessesScreen = menuAccessesScreenOf(proVault);
    entries.push_back(accesses);
    entries.push_back(menuRedAfterDivider(menuEntry(remove, CredentialMenuBase::tr("Delete"), QStringLiteral("delete"))));
}

QString menuMoveLabel() { return CredentialMenuBase::tr("Move to folder"); }
QString menuSelectLabel(bool selected) {
    return selected ? CredentialMenuBase::tr("Unselect") : CredentialMenuBase::tr("Select");
}
QString menuSelectIcon(bool selected) {
    return selected ? QStringLiteral("deselect") : QStringLiteral("check_box_outline_blank");
}

}  // namespace

// Decides from the facts alone, without asking a story, and the order of the push_back calls is
// the order on screen. For example, a selected credential inside a shared vault, seen by an
// editor, gives Edit, a disabled "Move to folder" and Unselect: Share needs an element outside a
// vault, and Delete an owner.
std::vector<CredentialMenuEntry> credentialMenuEntries(const CredentialMenuFacts& facts) {
    const bool owner = facts.level == OwnerAccess;
    const bool editor = menuMayEdit(facts.level);
    std::vector<CredentialMenuEntry> entries;
    // There is no default case: a kind added to the enum without its own case would give an empty
    // menu.
    switch (facts.kind) {
    case CredentialMenuKind::credential: {
        using A = CredentialAction;
        entries.push_back(menuEntry(int(A::edit), CredentialMenuBase::tr("Edit"), QStringLiteral("edit")));
        CredentialMenuEntry move = menuEntry(int(A::move), menuMoveLabel(), QStringLiteral("drive_file_move"));
        move.enabled = !facts.insideSharedVault || owner;
        entries.push_back(move);
        // Only one of the two values is ever listed, so looking up select in the menu of a
        // selected element finds nothing.
        if (editor)
            entries.push_back(menuEntry(int(facts.selected ? A::unselect : A::select), menuSelectLabel(facts.selected),
                                    menuSelectIcon(facts.selected)));
        if (!facts.insideSharedVault)
            entries.push_back(menuEntry(int(A::share), CredentialMenuBase::tr("Share"), QStringLiteral("share")));
        if (owner)
            entries.push_back(
                menuRedAfterDivider(menuEntry(int(A::delete_), CredentialMenuBase::tr("Delete"), QStringLiteral("delete"))));
        break;
    }
    case CredentialMenuKind::sharedCredential: {
        using A = SharedCredentialAction;
        if (editor) entries.push_back(menuEntry(int(A::edit), CredentialMenuBase::tr("Edit"), QStringLiteral("edit")));
        entries.push_back(menuEntry(int(A::move), menuMoveLabel(), QStringLiteral("drive_file_move")));
        entries.push_back(menuEntry(int(facts.selected ? A::unselect : A::select), menuSelectLabel(facts.selected),
                                menuSelectIcon(facts.selected)));
        // The two branches exclude each other, so the menu ends with exactly one red entry after a
        // divider: Delete for the owner, leaving for anyone else.
        if (owner) {
            entries.push_back(menuEntry(int(A::unshare), CredentialMenuBase::tr("Unshare"), QStringLiteral("link_off")));
            appendAccessesAndDelete(entries, int(A::manageAccesses), int(A::delete_), facts.proVault);
        } else {
            entries.push_back(menuRedAfterDivider(
                menuEntry(int(A::leave), CredentialMenuBase::tr("No longer receive\nthis item"), QStringLiteral("logout"))));
        }
        break;
    }
    case CredentialMenuKind::folder: {
        using A = FolderAction;
        entries.push_back(menuEntry(int(A::rename), CredentialMenuBase::tr("Rename"), QStringLiteral("edit")));
        if (editor) {
            CredentialMenuEntry move = menuEntry(int(A::move), menuMoveLabel(), QStringLiteral("drive_file_move"));
            // Unlike for a credential, the entry is absent without editing rights, so the only
            // user who sees it disabled is an editor who does not own the vault.
            move.enabled = !facts.insideSharedVault || owner;
            entries.push_back(move);
        }
        // The caller has already settled whether sharing is possible; the level is not looked at
        // again here.
        if (facts.canShare)
            entries.push_back(menuEntry(int(A::share), CredentialMenuBase::tr("Share"), QStringLiteral("folder_shared")));
        if (owner) {
            CredentialMenuEntry remove =
                menuRedAfterDivider(menuEntry(int(A::delete_), CredentialMenuBase::tr("Delete"), QStringLiteral("delete")));
            remove.enabled = !facts.isInCycle;
            entries.push_back(remove);
        }
        break;
    }
    case CredentialMenuKind::sharedFolder: {
        using A = SharedFolderAction;
        entries.push_back(menuEntry(int(A::move), menuMoveLabel(), QStringLiteral("drive_file_move")));
        if (owner) {
            entries.push_back(menuEntry(int(A::unshare), CredentialMenuBase::tr("Unshare"), QStringLiteral("link_off")));
            entries.push_back(menuEntry(int(A::rename), CredentialMenuBase::tr("Rename"), QStringLiteral("edit")));
            appendAccessesAndDelete(entries, int(A::manageAccesses), int(A::delete_), facts.proVault);
        } else {
            entries.push_back(menuRedAfterDivider(
                menuEntry(int(A::leave), CredentialMenuBase::tr("Leave shared vault"), QStringLiteral("logout"))));
        }
        break;
    }
    }
    return entries;
}

// ---------------------------------------------------------------------------

CredentialAccessesMenuContent::Decoration CredentialAccessesMenuContent::decorationFor(
    const std::optional<int64_t>& count) {
    // Must come before the dereferences below, which are undefined on an empty optional. An
    // unknown count leaves the icon plain instead of warning that nobody has access.
    if (!count) return {};
    // The owner is part of the count, hence the limit of 2 and the subtraction: 1 gives " ! ", 2
    // gives "+1" and 5 gives "+4".
    if (*count < 2) return {QStringLiteral(" ! "), QString()};
    return {QString(), QStringLiteral("+") + QString::number(*count - 1)};
}

// Reads the count once and lets go of the watched object on return, so the decoration does not
// follow later changes. A null object is treated like a missing value.
CredentialAccessesMenuContent::Decoration CredentialAccessesMenuContent::decorationOf(const QString& elementId) {
    const std::shared_ptr<CredentialMenuStories::RecipientCount> count =
        storyInterface<CredentialMenuStories>().watchRecipientCount(elementId);
    return decorationFor(count ? count->value() : std::nullopt);
}

// ---------------------------------------------------------------------------

CredentialMenuBase::CredentialMenuBase(QString elementId, QWidget* parent)
    : ActionMenu(parent), m_elementId(std::move(elementId)) {}

// Meant for one call per menu: it replaces m_entries but only adds actions, so a second call would
// leave the first set in the menu beside the new one.
void CredentialMenuBase::build(const CredentialMenuFacts& facts) {
    m_entries = credentialMenuEntries(facts);
    for (const CredentialMenuEntry& shown : m_entries) {
        if (shown.dividerBefore) addDivider();
        // The callback keeps its own copy of the value, because the loop variable is gone by the
        // time the user chooses.
        Entry row{shown.iconName, shown.label, shown.red, shown.enabled,
                  [this, value = shown.value] { emit chosen(value); }};
        if (!shown.accessesScreen.isEmpty()) {
            const CredentialAccessesMenuContent::Decoration decoration =
                CredentialAccessesMenuContent::decorationOf(m_elementId);
            row.iconBadge = decoration.iconBadge;
            row.afterIcon = decoration.afterIcon;
        }
        // The value stored as the action's data is what actionOf searches by; labels are
        // translated and could not serve as a key.
        addEntry(std::move(row))->setData(shown.value);
    }
}

// The validity test matters because an invalid QVariant converts to 0, which is the first value of
// each menu's enum (edit or rename), so an action without data would pass for that entry. A null
// result also tells that the user's rights kept the entry out.
QAction* CredentialMenuBase::actionOf(int value) const {
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == value) return action;
    return nullptr;
}

// Disabled entries are included, dividers are not.
std::vector<int> CredentialMenuBase::values() const {
    std::vector<int> shown;
    for (const CredentialMenuEntry& entry : m_entries) shown.push_back(entry.value);
    return shown;
}

namespace {

bool menuIsSelected(const CredentialElementStatePtr& element) {
    return isCredentialSelected(element, selectedCredentials().valueNotifier.value());
}

}  // namespace

CredentialActionMenu::CredentialActionMenu(CredentialElementStatePtr element, QWidget* parent)
    : CredentialMenuBase(element ? element->id() : QString(), parent) {
    setObjectName(QStringLiteral("CredentialActionMenu"));
    CredentialMenuFacts facts;
    facts.kind = CredentialMenuKind::credential;
    // Without an element the identifier is empty and the facts keep their default values, and
    // neither the stories nor the selection is asked.
    if (element) {
        facts.level = storyInterface<CredentialMenuStories>().accessLevel(element->id());
        // An identifier such as "v/a" counts as inside a vault, "a" does not.
        facts.insideSharedVault = element->id().contains(QLatin1Char('/'));
        facts.selected = menuIsSelected(element);
    }
    build(facts);
}

SharedCredentialActionMenu::SharedCredentialActionMenu(CredentialElementStatePtr element, QWidget* parent)
    : CredentialMenuBase(element ? element->id() : QString(), parent) {
    setObjectName(QStringLiteral("SharedCredentialActionMenu"));
    CredentialMenuStories& stories = storyInterface<CredentialMenuStories>();
    CredentialMenuFacts facts;
    facts.kind = CredentialMenuKind::sharedCredential;
    facts.proVault = stories.isProVault();
    if (element) {
        facts.level = stories.accessLevel(element->id());
        facts.insideSharedVault = true;
        facts.selected = menuIsSelected(element);
    }
    build(facts);
}

FolderMenuButton::FolderMenuButton(std::shared_ptr<const FolderForDisplay> folder, AccessLevel level, QWidget* parent)
    : CredentialMenuBase(folder ? folder->id() : QString(), parent) {
    setObjectName(QStringLiteral("FolderMenuButton"));
    CredentialMenuFacts facts;
    facts.kind = CredentialMenuKind::folder;
    // The level is the caller's, not asked of the stories as in the other three menus, and it
    // applies even when the folder is null.
    facts.level = level;
    if (folder) {
        facts.insideSharedVault = folder->id().contains(QLatin1Char('/'));
        facts.isInCycle = folder->isCyclic();
        facts.canShare = storyInterface<CredentialMenuStories>().canShareFolder(folder);
    }
    build(facts);
}

SharedFolderMenuButton::SharedFolderMenuButton(std::shared_ptr<const FolderForDisplay> folder, QWidget* parent)
    : CredentialMenuBase(folder ? folder->id() : QString(), parent) {
    setObjectName(QStringLiteral("SharedFolderMenuButton"));
    CredentialMenuStories& stories = storyInterface<CredentialMenuStories>();
    CredentialMenuFacts facts;
    facts.kind = CredentialMenuKind::sharedFolder;
    facts.proVault = stories.isProVault();
    // The selected flag stays false, as this kind of menu has no entry for selecting.
    if (folder) {
        facts.level = stories.accessLevel(folder->id());
        facts.insideSharedVault = true;
    }
    build(facts);
}
