// The controls around the credentials list: the selection bar, the filters
// dialog, the folder picker and its field, the shared-folder form and the
// password history, over a vault published through the fake orchestrator.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/CredentialFilterBottomSheet.h"
#include "gui/widgets/credential/CredentialSelectionAppBar.h"
#include "gui/widgets/credential/FolderPicker.h"
#include "gui/widgets/credential/PasswordHistory.h"
#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialSelectionStories.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace searchtest;

namespace {

VaultContent widgetsGalleryVault() {
    return VaultContent{
        .folders = {folder("1_1", "Banks & insurance"), folder("1_2", "Cards", "1_1"), folder("1_3", "Taxes"),
                    folder("1_4", "Cards of the whole family, the old ones and the new ones, all of them", "1_1"),
                    folder("1_5", "<b>Shared with friends</b>")},
        .accounts = {account("2_1", "Alpha", "0_0"), account("2_2", "Bank of the North", "1_1"),
                     account("2_3", "Visa", "1_2"), account("2_4", "Mail", "1_3")},
        .codes = {code("3_1", "Front door", "0_0")},
    };
}

// The vault published and the fakes registered until the photo is taken.
std::shared_ptr<ScopedCredentialSelectionStories> widgetsPublishVault(GalleryContext& context) {
    resetSearchValues();
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, QStringLiteral("Perso")}}, {}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    perso->publish(unlockedWith(widgetsGalleryVault()));
    auto stories = std::make_shared<ScopedCredentialSelectionStories>();
    context.after([perso, stories] {
        selectedCredentials().reset();
        resetSearchValues();
    });
    return stories;
}

std::unique_ptr<QWidget> widgetsOver(Route* route) {
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

std::unique_ptr<QWidget> widgetsBarWith(GalleryContext& context, int count) {
    widgetsPublishVault(context);
    selectedCredentials().unselectAll();
    const auto elements = filteredCredentials().value()->allElementsWhere([](const auto&) { return true; });
    for (int i = 0; i < count; ++i) selectedCredentials().select(elements[size_t(i)]);
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new CredentialSelectionAppBar);
    column->addStretch(1);
    return page;
}

TESSARYN_GALLERY_STATE_SIZED("CredentialSelectionAppBar", "none", QSize(480, 56),
                             [](GalleryContext& context) { return widgetsBarWith(context, 0); });
TESSARYN_GALLERY_STATE_SIZED("CredentialSelectionAppBar", "three", QSize(480, 56),
                             [](GalleryContext& context) { return widgetsBarWith(context, 3); });

TESSARYN_GALLERY_STATE("CredentialFilters", "neutral", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    widgetsPublishVault(context);
    return widgetsOver(new CredentialFilters);
});

TESSARYN_GALLERY_STATE("CredentialFilters", "filtering", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    widgetsPublishVault(context);
    setFilter({.showWeakPasswords = true});
    setFilter({.searchInLogins = true});
    return widgetsOver(new CredentialFilters);
});

TESSARYN_GALLERY_STATE("FolderPickerPage", "greyed", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = widgetsPublishVault(context);
    stories->stories->unusable = {"1_1", "1_2", "1_4"};
    return widgetsOver(new FolderPickerPage({}));
});

TESSARYN_GALLERY_STATE("FolderPickerPage", "search", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = widgetsPublishVault(context);
    stories->stories->unusable = {"1_2"};
    setFolderSearch(QStringLiteral("card"));
    return widgetsOver(new FolderPickerPage({}));
});

TESSARYN_GALLERY_STATE_SIZED("FolderPickerFormField", "root", QSize(480, 120), [](GalleryContext& context) {
    widgetsPublishVault(context);
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new FolderPickerFormField({}));
    column->addStretch(1);
    return page;
});

TESSARYN_GALLERY_STATE("PersoSharedVaultCreationForm", "error", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto* dialog = new PersoSharedVaultCreationFormDialog(QStringLiteral("Famille Dupont-Lefèvre"));
    dialog->finishButton()->click();
    return widgetsOver(dialog);
});

TESSARYN_GALLERY_STATE("PasswordHistory", "entries", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    const auto at = [](int64_t seconds) { return DateTimeValue{seconds * 1000000, false}; };
    return widgetsOver(new PasswordHistory({PasswordHistoryEntry{"2_1", "old-password-2019", at(1560000000)},
                                     PasswordHistoryEntry{"2_1", "Sunflower77", at(1700000000)},
                                     PasswordHistoryEntry{"2_1", "correct horse battery staple", at(1720000000)}},
                                    [](const QString&) {}));
});

}  // namespace
