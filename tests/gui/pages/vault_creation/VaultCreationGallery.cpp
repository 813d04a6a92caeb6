// Screenshot gallery states of the vault creation choice screens. Vault
// names are in the picture's language.

#include "gallery/Gallery.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_creation/VaultCreationScreens.h"

#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/RecoveryScreens.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace vault_creation_gallery {

// The name of the personal vault the user already has.
QString takenName(const GalleryContext& context) {
    // Used both for the name the story reports as taken and for the name typed into the form, so
    // the two match in either language.
    return context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre");
}

// Shows a choice screen inside a whole App with the given card selected. Card 0 means the screen
// as it opens; another index is not checked and must be below the number of cards.
template <class Screen>
std::unique_ptr<QWidget> onApp(int card) {
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    auto* screen = new Screen;
    app->navigator().push(screen);
    // Handling one event can post others, so several passes let the pushed screen settle before a
    // card is clicked, and again before the picture.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Clicks the radio button as a user would, so the screen's own reaction to the choice runs: 2
    // picks the third card, and 0 clicks nothing.
    if (card > 0) screen->cards()[static_cast<size_t>(card)]->radio()->click();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

// Relies on the choice the screen makes by itself, since index 0 leaves the cards untouched.
TESSARYN_GALLERY_STATE("CreateVaultScreen", "personal", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return onApp<CreateVaultScreen>(0);
});

TESSARYN_GALLERY_STATE("CreateVaultScreen", "pro", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return onApp<CreateVaultScreen>(1);
});

TESSARYN_GALLERY_STATE("CreatePersoVaultScreen", "virgin", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return onApp<CreatePersoVaultScreen>(0);
});

TESSARYN_GALLERY_STATE("CreatePersoVaultScreen", "recover", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return onApp<CreatePersoVaultScreen>(2);
});

// The new-vault form: empty, a name taken by a personal vault, ready to finish.
std::unique_ptr<QWidget> virginForm(GalleryContext& context, const QString& name, bool terms) {
    auto stories = std::make_shared<RecordingVaultCreationStories>();
    stories->personalNames = {takenName(context)};
    // Shared so that a copy can outlive this function: the app is returned and still shown after
    // the local variables are gone.
    auto registration = std::make_shared<ScopedStoryInterface<VaultCreationStories>>(stories);
    // The function does nothing when called; its capture is what counts, since it keeps the story
    // registered for as long as the context holds it.
    context.after([registration] {});
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    auto* screen = new CreateVirginVaultScreen;
    app->navigator().push(screen);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // An empty name is not inserted, so the empty state shows a form that has not been edited.
    if (!name.isEmpty()) {
        // As typed: the field's change handling and its check run.
        screen->nameField()->lineEdit()->insert(name);
    }
    if (terms) screen->termsBox()->setChecked(true);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

TESSARYN_GALLERY_STATE("CreateVirginVaultScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return virginForm(context, QString(), false);
});

// The terms are ticked here as in the ready state, so the two pictures differ only by the name.
TESSARYN_GALLERY_STATE("CreateVirginVaultScreen", "name-taken", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return virginForm(context, takenName(context), true);
});

TESSARYN_GALLERY_STATE("CreateVirginVaultScreen", "ready", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return virginForm(context, context.sample("Family holidays", "Vacances en famille"), true);
});

}  // namespace vault_creation_gallery

namespace vault_creation_gallery {

// The recovery form and the forgotten-password screen: empty, and filled as a
// user would (a name and a pasted code; a code with a wrong format checked).
template <class Screen>
std::unique_ptr<QWidget> codeScreen(GalleryContext& context, Screen* screen,
                                    const std::function<void(Screen*)>& fill) {
    // The caller has already built the screen, so its constructor ran before this registration,
    // unlike in virginForm. A screen that looks for its stories while being constructed would not
    // find these.
    auto stories = std::make_shared<RecordingVaultCreationStories>();
    stories->personalNames = {takenName(context)};
    auto registration = std::make_shared<ScopedStoryInterface<VaultCreationStories>>(stories);
    context.after([registration] {});
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    app->navigator().push(screen);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // The empty states pass {} as the function, which tests as false and must not be called.
    if (fill) fill(screen);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

TESSARYN_GALLERY_STATE("RecoverVaultScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return codeScreen<RecoverVaultScreen>(context, new RecoverVaultScreen, {});
});

TESSARYN_GALLERY_STATE("RecoverVaultScreen", "filled", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The screen type is written out because it can't be deduced from a lambda given for a
    // std::function. Capturing the context by reference is enough, as the function runs before
    // codeScreen returns.
    return codeScreen<RecoverVaultScreen>(context, new RecoverVaultScreen, [&context](RecoverVaultScreen* screen) {
        screen->nameField()->lineEdit()->insert(takenName(context));
        screen->codeInput()->setCode(QStringLiteral("AB12CD34-EF56GH78-IJ90KL12"));
    });
});

TESSARYN_GALLERY_STATE("ForgottenPasswordScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return codeScreen<ForgottenPasswordScreen>(context, new ForgottenPasswordScreen(1), {});
});

TESSARYN_GALLERY_STATE("ForgottenPasswordScreen", "wrong-format", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return codeScreen<ForgottenPasswordScreen>(context, new ForgottenPasswordScreen(1), [](ForgottenPasswordScreen* screen) {
        // Twelve of the 24 characters, so the second group is only half filled and the third is
        // missing.
        screen->codeInput()->setCode(QStringLiteral("AB12CD34-EF56"));
        // Runs the check directly, without a click on the button, so the picture shows its result.
        screen->validate();
    });
});

}  // namespace vault_creation_gallery
