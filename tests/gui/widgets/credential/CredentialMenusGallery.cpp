// Screenshot gallery states of the credential list's menus, by level, and the
// force-deletion question of a connector account.

#include "gallery/Gallery.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/credential/CredentialMenuActions.h"
#include "gui/widgets/credential/CredentialMenus.h"
#include "support/gui/RecordingCredentialMenuStories.h"

namespace {

InternetAccountStatePtr galleryAccount(const QString& id, bool oneElementSharedVault) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = QStringLiteral("A rather long account name from someone else");
    fields.parentID = QStringLiteral("0_0");
    fields.isOneElementSharedVault = oneElementSharedVault;
    return std::make_shared<const InternetAccountState>(fields);
}

std::shared_ptr<const FolderForDisplay> galleryFolder(const QString& id, bool sharedVault, bool cyclic = false) {
    return std::make_shared<const FolderForDisplay>(FolderForDisplay::Fields{
        .id = id, .name = QStringLiteral("Banks"), .parentID = QStringLiteral("0_0"), .isSharedVault = sharedVault,
        .isCyclic = cyclic});
}

// The menu built with the level (and recipients' count) given, shown as a widget.
template <class Make>
std::unique_ptr<QWidget> menuWith(AccessLevel level, std::optional<int64_t> count, Make make) {
    ScopedCredentialMenuStories stories;
    stories.stories->levels.insert(QStringLiteral("sv1/2_1"), level);
    stories.stories->levels.insert(QStringLiteral("sv1/0_0"), level);
    stories.stories->recipientCount->setValue(count);
    stories.stories->canShare = true;
    return make();
}

TESSARYN_GALLERY_STATE_OWN_SIZE("CredentialActionMenu", "owner", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, std::nullopt,
                    [] { return std::make_unique<CredentialActionMenu>(galleryAccount("2_1", false)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("CredentialActionMenu", "editor", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(EditorAccess, std::nullopt,
                    [] { return std::make_unique<CredentialActionMenu>(galleryAccount("sv1/2_1", false)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("CredentialActionMenu", "reader", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(ReaderAccess, std::nullopt,
                    [] { return std::make_unique<CredentialActionMenu>(galleryAccount("sv1/2_1", false)); });
});

TESSARYN_GALLERY_STATE_OWN_SIZE("SharedCredentialActionMenu", "ownerAlone",
                             [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, 1,
                    [] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount("sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("SharedCredentialActionMenu", "ownerThreeRecipients",
                             [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, 3,
                    [] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount("sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("SharedCredentialActionMenu", "editor",
                             [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(EditorAccess, 3,
                    [] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount("sv1/2_1", true)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("SharedCredentialActionMenu", "reader",
                             [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(ReaderAccess, 3,
                    [] { return std::make_unique<SharedCredentialActionMenu>(galleryAccount("sv1/2_1", true)); });
});

TESSARYN_GALLERY_STATE_OWN_SIZE("FolderMenuButton", "owner", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, std::nullopt,
                    [] { return std::make_unique<FolderMenuButton>(galleryFolder("1_1", false), OwnerAccess); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("FolderMenuButton", "ownerCycle", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, std::nullopt,
                    [] { return std::make_unique<FolderMenuButton>(galleryFolder("1_1", false, true), OwnerAccess); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("FolderMenuButton", "editor", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(EditorAccess, std::nullopt,
                    [] { return std::make_unique<FolderMenuButton>(galleryFolder("sv1/1_1", false), EditorAccess); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("FolderMenuButton", "reader", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(ReaderAccess, std::nullopt,
                    [] { return std::make_unique<FolderMenuButton>(galleryFolder("sv1/1_1", false), ReaderAccess); });
});

TESSARYN_GALLERY_STATE_OWN_SIZE("SharedFolderMenuButton", "owner", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(OwnerAccess, 3,
                    [] { return std::make_unique<SharedFolderMenuButton>(galleryFolder("sv1/0_0", true)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("SharedFolderMenuButton", "editor", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(EditorAccess, 3,
                    [] { return std::make_unique<SharedFolderMenuButton>(galleryFolder("sv1/0_0", true)); });
});
TESSARYN_GALLERY_STATE_OWN_SIZE("SharedFolderMenuButton", "reader", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return menuWith(ReaderAccess, 3,
                    [] { return std::make_unique<SharedFolderMenuButton>(galleryFolder("sv1/0_0", true)); });
});

TESSARYN_GALLERY_STATE("ConfirmationDialog", "forceDeletion", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    app->navigator().push(new ConfirmationDialog(CredentialMenuActions::forceDeletionQuestion()));
    return app;
});

}  // namespace
