// Screenshot states of the import page, a browser's guide, the delete-file
// question and the import's loader, each over the import page they open on.
// The export dialogs open from the vault settings: SettingsGallery.cpp.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gallery/Gallery.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Builds a whole application window with the import page on top of its navigator. The page pointer
// is handed out only on request, for a state that has to scroll the page, and must not be used
// once the returned app is gone.
std::unique_ptr<App> appWithImportScreen(ImportCredentialsScreen** screen = nullptr) {
    auto app = std::make_unique<App>();
    auto* page = new ImportCredentialsScreen;
    app->navigator().push(page);
    if (screen) *screen = page;
    return app;
}

// Looks the manager up in the same list that the program uses and pushes its guide over the import
// page. A manager missing from the list would leave the plain import page as the picture.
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
    // The window needs its final size, and its layout has to run, before the scroll: until then
    // the column list has no real position for ensureWidgetVisible() to aim at.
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

// The question the import asks once the file is read, over the import page.
TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "deleteQuestion", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = appWithImportScreen();
    app->navigator().push(new ConfirmationDialog(ImportCredentialsScreen::deleteImportedFileQuestion()));
    return app;
});

TESSARYN_GALLERY_STATE("ImportCredentialsScreen", "progress", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = appWithImportScreen();
    // Shows the loader an eighth of the way through the creation stage, 1250 of 10000, with the
    // text the page itself produces for that progress.
    showLoader(ImportCredentialsScreen::progressText({ImportStage::creating, 1250, 10000}));
    // The loader's state is global and not part of this window, so it is hidden afterwards, or it
    // would show in the states that follow.
    context.after([] { hideLoader(); });
    return app;
});
