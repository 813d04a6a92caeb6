// Screenshot gallery states of the vault list screen, with fake vault lists
// and fake stories.

#include "gallery/Gallery.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/pages/vault_list/VaultListView.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

namespace {

std::vector<VaultPublicDescription> sampleVaults(const GalleryContext& context) {
    return {PersoVaultPublicDescription{1, context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre")},
            PersoVaultPublicDescription{2, context.sample("Personal", "Personnel")},
            galleryProDescription(3, QStringLiteral("Banque Populaire du Grand Ouest et des Pays de la Loire"),
                                  QStringLiteral("jean.dupont-lefevre.direction-financiere@banque-du-grand-ouest.fr")),
            galleryProDescription(4, QStringLiteral("Acme"), QStringLiteral("a@acme.example"))};
}

// The App over the given vaults, laid out at the gallery's size; the list emptied afterwards.
std::unique_ptr<App> appWith(GalleryContext& context, std::vector<VaultPublicDescription> vaults) {
    ScopedVaultList::set(std::move(vaults));
    context.after([] { ScopedVaultList::set({}); });
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

VaultListView* listOf(App& app) { return static_cast<VaultListScreen*>(app.navigator().first())->listView(); }

// Runs the row's delete entry with the fake deletion story, which opens the confirmation.
std::unique_ptr<QWidget> deletion(GalleryContext& context, std::size_t row) {
    auto stories = std::make_shared<ScopedVaultListStories>();
    context.after([stories] {});
    auto app = appWith(context, sampleVaults(context));
    listOf(*app)->tiles()[row]->menu()->actions().front()->trigger();
    return app;
}

TESSARYN_GALLERY_STATE("VaultListScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return appWith(context, {});
});

TESSARYN_GALLERY_STATE("VaultListScreen", "vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return appWith(context, sampleVaults(context));
});

// The menu is a pop-up window of its own: for the photo it is drawn inside the window, where it would open.
TESSARYN_GALLERY_STATE("VaultListScreen", "menu-open", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = appWith(context, sampleVaults(context));
    VaultTile* tile = listOf(*app)->tiles()[1];
    QMenu* menu = tile->menu();
    const QPoint at = tile->menuButton()->mapTo(app.get(), QPoint(0, tile->menuButton()->height()));
    menu->setParent(app.get(), Qt::Widget);
    menu->move(at);
    menu->show();
    menu->raise();
    return app;
});

TESSARYN_GALLERY_STATE("VaultListScreen", "delete-personal", [](GalleryContext& context) {
    return deletion(context, 0);
});

TESSARYN_GALLERY_STATE("VaultListScreen", "delete-pro", [](GalleryContext& context) {
    return deletion(context, 2);
});

}  // namespace
