// Screenshot gallery states of the vault chooser, over a fake vault list with
// long names.

#include "gallery/Gallery.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QApplication>

namespace vault_unlock_gallery {

// Builds the vault chooser inside a real App over a fixed list of two personal and two Pro vaults,
// some with long names to strain the layout. The two gallery states registered below share this
// function and differ only in the flag that restricts the chooser to personal vaults. Sample names
// and the message follow the context's language.
std::unique_ptr<QWidget> chooser(GalleryContext& context, bool onlyPersoVaults) {
    ScopedVaultList::set(
        {PersoVaultPublicDescription{1, context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre")},
         PersoVaultPublicDescription{2, context.sample("Personal", "Personnel")},
         galleryProDescription(3, context.sample("Great West and Loire Valley People's Bank, cooperative of the region",
                                                 "Banque Populaire du Grand Ouest et des Pays de la Loire"),
                               QStringLiteral("jean.dupont-lefevre.direction-financiere@banque-du-grand-ouest.fr")),
         galleryProDescription(4, QStringLiteral("Acme"), QStringLiteral("a@acme.example"))});
    // The vault list is shared state, so it is emptied when the context runs its follow-up,
    // keeping these vaults out of other states.
    context.after([] { ScopedVaultList::set({}); });
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    const QString message = context.language == QStringLiteral("fr")
                                ? QStringLiteral("Choisissez le coffre-fort où enregistrer ce code")
                                : QStringLiteral("Choose the vault where this code is saved");
    app->navigator().push(new ChooseVaultToUnlock(message, {}, {}, onlyPersoVaults));
    // A few rounds are needed because handling one event can post others, such as layout and paint
    // work after the push.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

TESSARYN_GALLERY_STATE("ChooseVaultToUnlock", "all-vaults", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return chooser(context, false);
});

TESSARYN_GALLERY_STATE("ChooseVaultToUnlock", "personal-only", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return chooser(context, true);
});

}  // namespace vault_unlock_gallery
