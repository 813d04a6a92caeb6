// Screenshot gallery states of the app-wide dialogs: those the vault screen
// opens over the vault screen (the link of the Pro devices tab over that
// tab), the others over the vault list.

#include "gallery/Gallery.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/TextFields.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The App is itself the widget handed back, and the dialog is left as the top route of its
// navigator. The push needs a live App, so the order here is fixed.
std::unique_ptr<QWidget> over(Route* dialog) {
    auto app = std::make_unique<App>();
    app->navigator().push(dialog);
    return app;
}

// Over the vault screen, where the program opens it.
std::unique_ptr<QWidget> overVaultScreen(GalleryContext& context, std::function<Route*()> make) {
    // The factory runs only once the callback has its VaultScreen, so each dialog is built after
    // the navigator it is pushed on. It is captured by value and does not depend on this
    // function's parameter staying alive.
    return galleryVaultScreen(context, [make](VaultScreen& screen) { screen.navigator()->push(make()); });
}

// A folder's renaming left empty.
TESSARYN_GALLERY_STATE("TextEditDialog", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The text is looked up under the CredentialMenuActions translation context. Under another
    // context Qt would not find this entry and would fall back to the English source text.
    const QString title = QCoreApplication::translate("CredentialMenuActions", "Folder name");
    const QString initial = context.sample("Family", "Famille");
    return overVaultScreen(context, [title, initial] {
        auto* dialog = new TextEditDialog(title, initial, {});
        // Emptied before validate(), so that the check runs on the empty text. The other way
        // round, it would judge whatever text the field held after construction.
        dialog->field()->setText(QString());
        dialog->field()->validate();
        return dialog;
    });
});

TESSARYN_GALLERY_STATE("ConfirmationDialog", "warning", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The options are filled by position, and the five texts share one type: two of them swapped
    // would still compile and show in the wrong places.
    ConfirmationDialog::Options options{
        context.sample("Cancel", "Annuler"),
        context.sample("This contact will no longer be able to help you recover access to your vaults.",
                       "Ce contact ne pourra plus vous aider à retrouver l'accès à vos coffres-forts."),
        context.sample("Confirm", "Confirmer"), context.sample("Remove this contact?", "Retirer ce contact\u00A0?"),
        context.sample("This cannot be undone.", "Cette action est définitive."), false};
    return overVaultScreen(context, [options] { return new ConfirmationDialog(options); });
});

TESSARYN_GALLERY_STATE("InformationDialog", "message", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return over(new InformationDialog(
        context.sample("The vault has been synchronized.", "Le coffre-fort a été synchronisé."),
        context.sample("Synchronization", "Synchronisation")));
});

// The set-up link of another device: over the devices tab of a Pro vault's screen, which opens it.
TESSARYN_GALLERY_STATE("UrlDialog", "link", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    GalleryVaultOptions options;
    options.pro = true;
    return galleryVaultScreen(
        context,
        [](VaultScreen& screen) {
            // The tab is switched and its pending events are handled before the push, so the
            // devices tab is already in place beneath the dialog.
            screen.content()->setActiveTab(Tabs::devices);
            QApplication::processEvents();
            // The server parameter is percent-encoded (%3A for a colon, %2F for a slash), which
            // keeps its own scheme and slashes from being read as part of the outer link.
            screen.navigator()->push(new UrlDialog(QStringLiteral(
                "https://pro.tessaryn.example/setup?code=K7Q2-91XM-4ZTA-88PD&server=https%3A%2F%2Fvault.company.example")));
        },
        options);
});

TESSARYN_GALLERY_STATE("FolderCreationDialog", "name", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The flag is false here and true in the "picker" state below, which also fills in a name.
    return overVaultScreen(context, [] { return new FolderCreationDialog(false); });
});

TESSARYN_GALLERY_STATE("FolderCreationDialog", "picker", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    const QString name = context.sample("Taxes 2026", "Impôts 2026");
    return overVaultScreen(context, [name] {
        auto* dialog = new FolderCreationDialog(true);
        dialog->field()->setText(name);
        return dialog;
    });
});

// Builds an immutable account from an id, a name and a login. Fields not set here keep their
// defaults, and each account gets the same parent id.
InternetAccountStatePtr galleryPickerAccount(const char* id, const QString& name, const char* login) {
    InternetAccountState::Fields fields;
    fields.id = QString::fromUtf8(id);
    fields.name = name;
    fields.login = QString::fromUtf8(login);
    fields.parentID = QStringLiteral("0_0");
    return std::make_shared<const InternetAccountState>(fields);
}

// The accounts offered: the drop-down's list open.
TESSARYN_GALLERY_STATE("InternetAccountPicker", "accounts", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The first entry has a long name and login, which tries the width of the list. The second has
    // HTML tags in its name, which shows whether names are drawn literally or as rich text.
    auto* picker = new InternetAccountPicker(
        {galleryPickerAccount("0_1", context.sample("Great West People's Bank", "Banque Populaire du Grand Ouest"),
                              "jean.dupont-lefevre@exemple-de-domaine.fr"),
         galleryPickerAccount("0_2", QStringLiteral("<b>Mail</b>"), "alice")});
    auto app = over(picker);
    // The window needs its size and must be shown before the list opens, because a combo box
    // places its popup from its own on-screen position.
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    // Several passes, so that events posted while others are handled, such as layout requests, are
    // also done before the popup opens.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    picker->comboBox()->showPopup();
    return app;
});

TESSARYN_GALLERY_STATE("InternetAccountPicker", "chosen", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto* picker = new InternetAccountPicker(
        {galleryPickerAccount("0_1", context.sample("Great West People's Bank", "Banque Populaire du Grand Ouest"),
                              "jean.dupont-lefevre@exemple-de-domaine.fr")});
    // With a single account, index 0 is the last valid one too. The list stays closed here, so no
    // shown window or event passes are needed before returning.
    picker->comboBox()->setCurrentIndex(0);
    return over(picker);
});

}  // namespace
