// Screenshot gallery states of the credential list's menus, by level, each
// open at the ⋮ of a row of the vault screen it opens on, and the
// force-deletion question of a connector account over that screen.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/credential/CredentialMenuActions.h"
#include "gui/widgets/credential/CredentialMenus.h"
#include "support/gui/RecordingCredentialMenuStories.h"

#include <QApplication>

namespace {

// The element a menu is built for, named in the picture's language.
InternetAccountStatePtr galleryAccount(const GalleryContext& context, const QString& id, bool oneElementSharedVault) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = context.sample("A rather long account name from someone else",
                                 "Un nom de compte plutôt long venant de quelqu'un d'autre");
    fields.parentID = QStringLiteral("0_0");
    fields.isOneElementSharedVault = oneElementSharedVault;
    return std::make_shared<const InternetAccountState>(fields);
}

std::shared_ptr<const FolderForDisplay> galleryFolder(const GalleryContext& context, const QString& id, bool sharedVault,
                                                      bool cyclic = false) {
    return std::make_shared<const FolderForDisplay>(FolderForDisplay::Fields{
        .id = id, .name = context.sample("Banks", "Banques"), .parentID = QStringLiteral("0_0"), .isSharedVault = sharedVault,
        .isCyclic = cyclic});
}

// The menu of that row of the vault screen, opened by a click on its ⋮, the
// menus' stories answering the level (and recipients' count) given. A menu
// the list does not open itself (a reader's, a folder in a cycle) is the one
// make builds, opened where that row's menu opens.
template <class Make>
std::unique_ptr<QWidget> menuWith(GalleryContext& context, const char* rowId, AccessLevel level,
                                  std::optional<int64_t> count, Make make, bool fromRow = true) {
    return galleryVaultScreen(context, [rowId, level, count, make, fromRow](VaultScreen& screen) {
        // Over the screen's own fakes while the menu is built (it reads them then).
        ScopedCredentialMenuStories stories;
        for (const char* id : {"sv1/0_0", "sv1/1_1", "sv1/2_1", "sv2/2_1"})
            stories.stories->levels.insert(QString::fromLatin1(id), level);
        stories.stories->recipientCount->setValue(count);
        stories.stories->canShare = true;
        // Folders folded above the row: its menu opens well inside the window.
        const QString row = QString::fromLatin1(rowId);
        std::vector<QString> folded{QStringLiteral("1_3")};
        if (row.startsWith(QLatin1String("sv"))) folded.push_back(QStringLiteral("1_1"));
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(folded));
        QApplication::processEvents();
        if (fromRow && galleryClickRowMenu(screen, QString::fromLatin1(rowId))) return;
        galleryPopMenuAtRow(screen, QString::fromLatin1(rowId), make().release());
    });
}

TESSARYN_GALLERY_STATE("CredentialActionMenu", "owner", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kAccount, OwnerAccess, std::nullopt,
                    [&context] { return std::make_unique<CredentialActionMenu>(galleryAccount(context, "2_1", false)); });
});
TESSARYN_GALLERY_STATE("CredentialActionMenu", "editor", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAccount, EditorAccess, std::nullopt,
                    [&context] { return std::make_unique<CredentialActionMenu>(galleryAccount(context, "sv1/2_1", false)); });
});
TESSARYN_GALLERY_STATE("CredentialActionMenu", "reader", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAccount, ReaderAccess, std::nullopt,
                    [&context] { return std::make_unique<CredentialActionMenu>(galleryAccount(context, "sv1/2_1", false)); });
});

TESSARYN_GALLERY_STATE("SharedCredentialActionMenu", "ownerAlone",
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAlone, OwnerAccess, 1,
                    [&context] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount(context, "sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE("SharedCredentialActionMenu", "ownerThreeRecipients",
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAlone, OwnerAccess, 3,
                    [&context] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount(context, "sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE("SharedCredentialActionMenu", "editor",
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAlone, EditorAccess, 3,
                    [&context] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount(context, "sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE("SharedCredentialActionMenu", "reader",
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedAlone, ReaderAccess, 3,
                    [&context] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount(context, "sv1/2_1", true)); });
});

TESSARYN_GALLERY_STATE("FolderMenuButton", "owner", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kFolder, OwnerAccess, std::nullopt,
                    [&context] { return std::make_unique<FolderMenuButton>(galleryFolder(context, "1_1", false), OwnerAccess); });
});
TESSARYN_GALLERY_STATE("FolderMenuButton", "ownerCycle", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kFolder, OwnerAccess, std::nullopt,
                    [&context] { return std::make_unique<FolderMenuButton>(galleryFolder(context, "1_1", false, true), OwnerAccess); },
                    /*fromRow=*/false);
});
// No folder menu of an editor or a reader: inside a personal vault's shared
// vault (the sample's) the user is its owner or a reader, and a reader's
// folder rows have no ⋮; an editor's exists in a Pro vault only.

TESSARYN_GALLERY_STATE("SharedFolderMenuButton", "owner", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedVault, OwnerAccess, 3,
                    [&context] { return std::make_unique<SharedFolderMenuButton>(galleryFolder(context, "sv1/0_0", true)); });
});
TESSARYN_GALLERY_STATE("SharedFolderMenuButton", "editor", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedVault, EditorAccess, 3,
                    [&context] { return std::make_unique<SharedFolderMenuButton>(galleryFolder(context, "sv1/0_0", true)); });
});
TESSARYN_GALLERY_STATE("SharedFolderMenuButton", "reader", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return menuWith(context, galleryvault::kSharedVault, ReaderAccess, 3,
                    [&context] { return std::make_unique<SharedFolderMenuButton>(galleryFolder(context, "sv1/0_0", true)); });
});

TESSARYN_GALLERY_STATE("ConfirmationDialog", "forceDeletion", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        screen.navigator()->push(new ConfirmationDialog(CredentialMenuActions::forceDeletionQuestion()));
    });
});

}  // namespace
