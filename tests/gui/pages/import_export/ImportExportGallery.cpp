// Screenshot states of the import page, a browser's guide, the delete-file
// question, the import's loader and the export dialogs.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gallery/Gallery.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/import_export/ExportFlow.h"
#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

std::unique_ptr<App> appWithImportScreen(ImportCredentialsScreen** screen = nullptr) {
    auto app = std::make_unique<App>();
    auto* page = new ImportCredentialsScreen;
    app->navigator().push(page);
    if (screen) *screen = page;
    return app;
}

std::unique_ptr<QWidget> guideState(PasswordManager manager) {
    auto app = appWithImportScreen();
    for (const auto& [entry, data] : getPasswordManagersMap()) {
        if (entry == manager) app->navigator().push(new ExportPasswordFromAnotherManagerDialog(data));
    }
    return app;
}

}  // namespace

TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "top", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return appWithImportScreen();
});

TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "columns", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    ImportCredentialsScreen* screen = nullptr;
    auto app = appWithImportScreen(&screen);
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    QApplication::processEvents();
    screen->scrollArea()->ensureWidgetVisible(screen->columnList());
    return app;
});

TESSARYN_GALLERY_STATE("ExportPasswordFromAnotherManagerDialog", "chromeDesktop",
                       [](GalleryContext&) { return guideState(PasswordManager::chromeDesktop); });
TESSARYN_GALLERY_STATE("ExportPasswordFromAnotherManagerDialog", "firefox",
                       [](GalleryContext&) { return guideState(PasswordManager::firefox); });

TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "deleteQuestion", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    ConfirmationDialog::Options options;
    options.cancelLabel = ImportCredentialsScreen::tr("Do not delete file");
    options.message = ImportCredentialsScreen::tr("Delete imported file?");
    options.confirmLabel = ImportCredentialsScreen::tr("Delete file");
    options.confirmIsDestructive = true;
    app->navigator().push(new ConfirmationDialog(std::move(options)));
    return app;
});

TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "progress", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = appWithImportScreen();
    showLoader(ImportCredentialsScreen::progressText({ImportStage::creating, 1250, 10000}));
    context.after([] { hideLoader(); });
    return app;
});

TESSARYN_GALLERY_STATE("ExportFormatDialog", "choice", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    app->navigator().push(new ExportFormatDialog);
    return app;
});

TESSARYN_GALLERY_STATE("ExportFormatDialog", "notAllowed", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    app->navigator().push(
        new InformationDialog(ExportFormatDialog::tr("You are not authorized to export the data. Contact your administrator."),
                              ExportFormatDialog::tr("You are not allowed to export data. Contact your administrator.")));
    return app;
});
