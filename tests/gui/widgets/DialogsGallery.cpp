// Screenshot gallery states of the app-wide dialogs, each over the vault list.

#include "gallery/Gallery.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/TextFields.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

bool dialogsFrench(const GalleryContext& context) { return context.language == QLatin1String("fr"); }

std::unique_ptr<QWidget> over(Route* dialog) {
    auto app = std::make_unique<App>();
    app->navigator().push(dialog);
    return app;
}

TESSARYN_GALLERY_STATE("TextEditDialog", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto* dialog = new TextEditDialog(dialogsFrench(context) ? QStringLiteral("Nom du coffre-fort")
                                                             : QStringLiteral("Vault name"),
                                      QStringLiteral("Famille"), {});
    dialog->field()->setText(QString());
    dialog->field()->validate();
    return over(dialog);
});

TESSARYN_GALLERY_STATE("ConfirmationDialog", "warning", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    const bool fr = dialogsFrench(context);
    return over(new ConfirmationDialog(
        {fr ? QStringLiteral("Annuler") : QStringLiteral("Cancel"),
         fr ? QStringLiteral("Ce contact ne pourra plus vous aider à retrouver l'accès à vos coffres-forts.")
            : QStringLiteral("This contact will no longer be able to help you recover access to your vaults."),
         fr ? QStringLiteral("Confirmer") : QStringLiteral("Confirm"),
         fr ? QStringLiteral("Retirer ce contact\u00A0?") : QStringLiteral("Remove this contact?"),
         fr ? QStringLiteral("Cette action est définitive.") : QStringLiteral("This cannot be undone."), false}));
});

TESSARYN_GALLERY_STATE("InformationDialog", "message", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    const bool fr = dialogsFrench(context);
    return over(new InformationDialog(
        fr ? QStringLiteral("Le coffre-fort a été synchronisé.") : QStringLiteral("The vault has been synchronised."),
        fr ? QStringLiteral("Synchronisation") : QStringLiteral("Synchronisation")));
});

TESSARYN_GALLERY_STATE("UrlDialog", "link", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new UrlDialog(QStringLiteral(
        "https://pro.tessaryn.example/setup?code=K7Q2-91XM-4ZTA-88PD&server=https%3A%2F%2Fvault.company.example")));
});

TESSARYN_GALLERY_STATE("FolderCreationDialog", "name", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return over(new FolderCreationDialog(false));
});

TESSARYN_GALLERY_STATE("FolderCreationDialog", "picker", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto* dialog = new FolderCreationDialog(true);
    dialog->field()->setText(QStringLiteral("Impôts 2026"));
    return over(dialog);
});

TESSARYN_GALLERY_STATE("InternetAccountPicker", "accounts", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto account = [](const char* id, const char* name, const char* login) {
        InternetAccountState::Fields fields;
        fields.id = QString::fromUtf8(id);
        fields.name = QString::fromUtf8(name);
        fields.login = QString::fromUtf8(login);
        fields.parentID = QStringLiteral("0_0");
        return std::make_shared<const InternetAccountState>(fields);
    };
    auto* picker = new InternetAccountPicker(
        {account("0_1", "Banque Populaire du Grand Ouest", "jean.dupont-lefevre@exemple-de-domaine.fr"),
         account("0_2", "<b>Mail</b>", "alice")});
    return over(picker);
});

TESSARYN_GALLERY_STATE("InternetAccountPicker", "chosen", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("0_1");
    fields.name = QStringLiteral("Banque Populaire du Grand Ouest");
    fields.login = QStringLiteral("jean.dupont-lefevre@exemple-de-domaine.fr");
    fields.parentID = QStringLiteral("0_0");
    auto* picker = new InternetAccountPicker({std::make_shared<const InternetAccountState>(fields)});
    picker->comboBox()->setCurrentIndex(0);
    return over(picker);
});

}  // namespace
