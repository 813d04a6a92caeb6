// Screenshot gallery states of the vault list screen, with fake vault lists
// and fake stories.

#include "gallery/Gallery.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/pages/vault_list/VaultListView.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/TessarynToasts.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

namespace {

std::vector<VaultPublicDescription> sampleVaults(const GalleryContext& context) {
    return {PersoVaultPublicDescription{1, context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre")},
            PersoVaultPublicDescription{2, context.sample("Personal", "Personnel")},
            galleryProDescription(3, context.sample("Great West and Loire Valley People's Bank, cooperative of the region", "Banque Populaire du Grand Ouest et des Pays de la Loire"),
                                  QStringLiteral("jean.dupont-lefevre.direction-financiere@banque-du-grand-ouest.fr")),
            galleryProDescription(4, QStringLiteral("Acme"), QStringLiteral("a@acme.example"))};
}

// The App over the given vaults, laid out at the state's size; the list emptied afterwards.
std::unique_ptr<App> appWith(GalleryContext& context, std::vector<VaultPublicDescription> vaults,
                             QSize size = QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight)) {
    ScopedVaultList::set(std::move(vaults));
    context.after([] { ScopedVaultList::set({}); });
    auto app = std::make_unique<App>();
    app->resize(size);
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
std::unique_ptr<QWidget> menuOpen(GalleryContext& context, QSize size, std::size_t row) {
    auto app = appWith(context, sampleVaults(context), size);
    VaultTile* tile = listOf(*app)->tiles()[row];
    static_cast<VaultListScreen*>(app->navigator().first())->listScrollArea()->ensureWidgetVisible(tile, 0, 10);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ActionMenu* menu = tile->menu();
    const QPoint at = tile->menuButton()->mapTo(app.get(), QPoint(0, tile->menuButton()->height()));
    menu->setParent(app.get(), Qt::Widget);
    menu->ensurePolished();
    const QMargins margins = menu->contentsMargins();
    const QRect card = ActionMenu::cardPlacement(menu->sizeHint().shrunkBy(margins), at, app->rect());
    menu->setGeometry(QRect(card.topLeft() - QPoint(margins.left(), margins.top()), menu->sizeHint()));
    menu->show();
    menu->raise();
    return app;
}

TESSARYN_GALLERY_STATE("VaultListScreen", "menu-open", [](GalleryContext& context) {
    return menuOpen(context, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight), 1);
});

// The last row's menu in a narrow window: moved left and up to stay inside it, clear of the ⋮.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "menu-open-last-row-narrow-window", QSize(640, 640), [](GalleryContext& context) {
    return menuOpen(context, QSize(640, 640), 3);
});

// No vault: the welcome text, "Add a vault" and the whole picture, no scroll
// bar; the picture scaled to the window's whole width, the version's panel on it.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "empty-wide-window", QSize(1440, 640), [](GalleryContext& context) {
    return appWith(context, {}, QSize(1440, 640));
});

// Narrow windows: the picture moved left, its safe clear of the version's panel.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "empty-narrow-window", QSize(640, 640), [](GalleryContext& context) {
    return appWith(context, {}, QSize(640, 640));
});
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "empty-480-window", QSize(480, 640), [](GalleryContext& context) {
    return appWith(context, {}, QSize(480, 640));
});

// Two vaults: the picture keeps its place below them.
TESSARYN_GALLERY_STATE("VaultListScreen", "two-vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    std::vector<VaultPublicDescription> vaults = sampleVaults(context);
    vaults.resize(2);
    return appWith(context, std::move(vaults));
});

// A tall window: four vaults, "Add a vault" and the whole picture under them.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "vaults-tall-window", QSize(960, 1200), [](GalleryContext& context) {
    return appWith(context, sampleVaults(context), QSize(960, 1200));
});

// Six vaults in a narrow window: the rows scroll, "Add a vault" stays whole.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "six-vaults-narrow-window", QSize(640, 640), [](GalleryContext& context) {
    std::vector<VaultPublicDescription> vaults = sampleVaults(context);
    vaults.push_back(PersoVaultPublicDescription{5, context.sample("Martin workshop", "Atelier Martin")});
    vaults.push_back(PersoVaultPublicDescription{6, QStringLiteral("Club")});
    return appWith(context, std::move(vaults), QSize(640, 640));
});

// Six vaults in a window just short of their column: the gaps give the rows
// their blank, no scroll bar beside them.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "six-vaults-just-fitting", QSize(960, 700), [](GalleryContext& context) {
    std::vector<VaultPublicDescription> vaults = sampleVaults(context);
    vaults.push_back(PersoVaultPublicDescription{5, context.sample("Martin workshop", "Atelier Martin")});
    vaults.push_back(PersoVaultPublicDescription{6, QStringLiteral("Club")});
    return appWith(context, std::move(vaults), QSize(960, 700));
});

// Six vaults in a window a little lower still: the gaps give the rows their
// blank, and the rows scroll by what they lack beyond it, no more.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "six-vaults-a-little-short", QSize(960, 660), [](GalleryContext& context) {
    std::vector<VaultPublicDescription> vaults = sampleVaults(context);
    vaults.push_back(PersoVaultPublicDescription{5, context.sample("Martin workshop", "Atelier Martin")});
    vaults.push_back(PersoVaultPublicDescription{6, QStringLiteral("Club")});
    return appWith(context, std::move(vaults), QSize(960, 660));
});

// One vault in a low, wide window: the picture scaled up, its moon whole above the safe.
TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "one-vault-low-wide-window", QSize(1590, 640), [](GalleryContext& context) {
    std::vector<VaultPublicDescription> vaults = sampleVaults(context);
    vaults.resize(1);
    return appWith(context, std::move(vaults), QSize(1590, 640));
});

TESSARYN_GALLERY_STATE_SIZED("VaultListScreen", "vaults-wide-window", QSize(1440, 900), [](GalleryContext& context) {
    return appWith(context, sampleVaults(context), QSize(1440, 900));
});

// The focus ring once the keyboard moved the focus: Tab from the settings button to the first row.
TESSARYN_GALLERY_STATE("VaultListScreen", "focus-ring-after-tab", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = appWith(context, sampleVaults(context));
    auto* screen = static_cast<VaultListScreen*>(app->navigator().first());
    screen->settingsButton()->setFocus(Qt::OtherFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(screen->settingsButton(), &tab);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // The next states start as after a click: no ring until a key moves the focus.
    context.after([] {
        QWidget somewhere;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&somewhere, &press);
    });
    return app;
});

// A long toast over the vault list: it stands clear of "Add a vault".
TESSARYN_GALLERY_STATE("VaultListScreen", "long-toast-clear-of-add-a-vault", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = appWith(context, sampleVaults(context));
    shellToasts()->error(QCoreApplication::translate(
        "ProDeviceListView", "This device will not be able to connect to this vault anymore. You will still be able "
                             "to enroll another device. Your data will not be deleted from the server."));
    return app;
});

TESSARYN_GALLERY_STATE("VaultListScreen", "delete-personal", [](GalleryContext& context) {
    return deletion(context, 0);
});

TESSARYN_GALLERY_STATE("VaultListScreen", "delete-pro", [](GalleryContext& context) {
    return deletion(context, 2);
});

}  // namespace
