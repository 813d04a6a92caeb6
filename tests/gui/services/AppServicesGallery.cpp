// Screenshot gallery states of the app services' dialogs: the update dialog,
// the TOTP link questions, the link confirmations and the link choosers.

#include "gallery/Gallery.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"
#include "gui/services/AppLinkSlots.h"
#include "gui/services/AppUpdateDialog.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QApplication>

namespace app_services_gallery {

// Builds screenshot states for dialogs by showing each one on a real App window instead of alone.
// A state creates its route and hands it to over(), which sizes and shows the App, pushes the
// route on its navigator, lets pending events run and returns the App as the widget. The vault
// choosers take a detour through chooser(), which must fill the shared vault list before the
// dialog is built and which leaves the emptying of that list to the gallery context.
std::unique_ptr<QWidget> over(Route* route) {
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    app->navigator().push(route);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

// Sets the same three vaults for each caller, two personal and one Pro. onlyPersoVaults changes
// nothing in that list and goes straight to the dialog, so any narrowing of the rows is the
// dialog's work.
std::unique_ptr<QWidget> chooser(GalleryContext& context, const QString& message, bool onlyPersoVaults) {
    ScopedVaultList::set(
        {PersoVaultPublicDescription{1, context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre")},
         PersoVaultPublicDescription{2, context.sample("Personal", "Personnel")},
         galleryProDescription(3, context.sample("Great West and Loire Valley People's Bank, cooperative of the region", "Banque Populaire du Grand Ouest et des Pays de la Loire"),
                               QStringLiteral("jean.dupont-lefevre.direction-financiere@banque-du-grand-ouest.fr"))});
    // The returned window outlives this function, so the list can't be emptied here on return. The
    // lambda captures nothing and so stays valid once the locals are gone.
    context.after([] { ScopedVaultList::set({}); });
    return over(new ChooseVaultToUnlock(message, {}, {}, onlyPersoVaults));
}

// The last argument makes the dialog blocking; the versions are the current one, then the expected
// minimum.
TESSARYN_GALLERY_STATE("ForceAppUpdate", "blocking", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ForceAppUpdate(QStringLiteral("1.2.0"), QStringLiteral("1.4.0"), true));
});

TESSARYN_GALLERY_STATE("ForceAppUpdate", "not-blocking", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ForceAppUpdate(QStringLiteral("1.2.0"), QStringLiteral("1.5.3"), false));
});

// The accounts arrive as one string with a newline between them, here two lines, the second with a
// long name that has no spaces to break at.
TESSARYN_GALLERY_STATE("TotpLinkConfirmation", "existing-accounts", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ConfirmationDialog(AppLinkSlots::okConfirmation(AppLinkSlots::confirmationToEditAnExistingAccountText(
        QStringLiteral("GitHub (jean.dupont@example.com)\nGitHub (jean-dupont-lefevre-direction-financiere)")))));
});

TESSARYN_GALLERY_STATE("TotpLinkConfirmation", "existing-account", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ConfirmationDialog(AppLinkSlots::okConfirmation(AppLinkSlots::confirmationToEditAccountText(
        QStringLiteral("GitHub"), QStringLiteral("jean.dupont@example.com")))));
});

TESSARYN_GALLERY_STATE("TotpLinkConfirmation", "new-account", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ConfirmationDialog(AppLinkSlots::okConfirmation(AppLinkSlots::confirmationToCreateAccountText())));
});

TESSARYN_GALLERY_STATE("AppLinkConfirmation", "pro-setup", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    // The result of linkConfirmation is dereferenced unchecked, so a state may only pass a kind
    // that yields a confirmation.
    return over(new ConfirmationDialog(
        *AppLinkSlots::linkConfirmation(AppLinkKind::proSetup, QStringLiteral("vault.banque-du-grand-ouest.example"))));
});

TESSARYN_GALLERY_STATE("AppLinkConfirmation", "device-pairing", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new ConfirmationDialog(*AppLinkSlots::linkConfirmation(AppLinkKind::devicePairing, QStringLiteral("4711"))));
});

// With true, the Pro vault is still in the list given to the dialog.
TESSARYN_GALLERY_STATE("ContactLinkChooser", "personal-vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return chooser(context, AppLinkSlots::contactChooserMessage(), true);
});

TESSARYN_GALLERY_STATE("ConnectorLinkChooser", "all-vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return chooser(context, AppLinkSlots::connectorChooserMessage(), false);
});

TESSARYN_GALLERY_STATE("TotpLinkChooser", "all-vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return chooser(context, AppLinkSlots::totpChooserMessage(), false);
});

}  // namespace app_services_gallery
