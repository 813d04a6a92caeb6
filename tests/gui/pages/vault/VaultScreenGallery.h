#pragma once

// The vault screen of the gallery (VaultEntranceGallery.cpp): the screen as
// the program assembles it over a personal or Pro vault with sample content
// in every tab, in the picture's language (folders, accounts, a secure code,
// a shared vault with its sub-folder and account, an item shared alone), the
// tabs' fake stories registered until the photo is taken. The navigator is
// shown at its size before then runs, so that a state opens its menus and
// dialogs over the screen as it is laid out, where the program opens them.

#include "gallery/Gallery.h"
#include "gui/app/Navigator.h"

#include <functional>
#include <memory>

class CredentialsView;
class QMenu;
class VaultScreen;

struct GalleryVaultOptions {
    QSize size{Gallery::kDefaultWidth, Gallery::kDefaultHeight};
    bool pro = false;
    bool offline = false;
    int shamirRequests = 0;
};

std::unique_ptr<Navigator> galleryVaultScreen(GalleryContext& context, std::function<void(VaultScreen&)> then = {},
                                              GalleryVaultOptions options = {});

// The credentials tab, made current.
CredentialsView* galleryCredentialsTab(VaultScreen& screen);

// Clicks the ⋮ of the credentials list's row of that element: the program
// opens that row's menu as it does for the user. False when the row has none.
bool galleryClickRowMenu(VaultScreen& screen, const QString& elementId);
// Pops menu where that row's menu opens (a menu the list cannot open itself:
// a variant of its content, such as a folder in a cycle).
void galleryPopMenuAtRow(VaultScreen& screen, const QString& elementId, QMenu* menu);

// The identifiers of the sample vault's rows that the states open.
namespace galleryvault {
inline constexpr const char* kAccount = "2_2";             // in a folder of the vault
inline constexpr const char* kFolder = "1_1";              // a folder of the vault
inline constexpr const char* kSharedVault = "sv1/0_0";     // a shared vault's root
inline constexpr const char* kSharedFolder = "sv1/1_1";    // a folder inside it
inline constexpr const char* kSharedAccount = "sv1/2_1";   // an account inside it
inline constexpr const char* kSharedAlone = "sv2/2_1";     // an account shared alone
}  // namespace galleryvault
