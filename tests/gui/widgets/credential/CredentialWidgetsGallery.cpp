// The controls around the credentials list: the selection bar, the filters
// dialog, the folder picker and its field, the shared-folder form and the
// password history, over a vault published through the fake orchestrator.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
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

// Folders 1_2 and 1_4 lie inside 1_1, and the elements are spread over the root (0_0) and the
// folders. One name is far too long for a narrow row and one contains tags, so a photo shows how
// long text is cut and whether markup is taken literally.
VaultContent widgetsGalleryVault(const GalleryContext& context) {
    const auto sample = [&context](const char* english, const char* french) { return context.sample(english, french); };
    return VaultContent{
        .folders = {folder("1_1", sample("Banks & insurance", "Banques & assurances")), folder("1_2", sample("Cards", "Cartes"), "1_1"),
                    folder("1_3", sample("Taxes", "Impôts")),
                    folder("1_4", sample("Cards of the whole family, the old ones and the new ones, all of them",
                                         "Cartes de toute la famille, les anciennes et les nouvelles, toutes"),
                           "1_1"),
                    folder("1_5", sample("<b>Shared with friends</b>", "<b>Partagé avec les amis</b>"))},
        .accounts = {account("2_1", "Alpha", "0_0"), account("2_2", sample("Bank of the North", "Banque du Nord"), "1_1"),
                     account("2_3", "Visa", "1_2"), account("2_4", sample("Mail", "Messagerie"), "1_3")},
        .codes = {code("3_1", sample("Front door", "Porte d'entrée"), "0_0")},
    };
}

// The vault published and the fakes registered until the photo is taken.
std::shared_ptr<ScopedCredentialSelectionStories> widgetsPublishVault(GalleryContext& context) {
    // Search text and filters are shared between gallery states, so what an earlier photo left
    // would otherwise narrow this vault.
    resetSearchValues();
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
    // The order matters: the fake is stored under id 2 before the list naming vault 2 is
    // recomputed, and the content is published once that vault is the current one.
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, QStringLiteral("Perso")}}, {}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    perso->publish(unlockedWith(widgetsGalleryVault(context)));
    auto stories = std::make_shared<ScopedCredentialSelectionStories>();
    // The callback holds the fake orchestrator and the stories by value, so both live at least
    // until it has run. Callers may therefore ignore the returned pointer, and the resets happen
    // while the fakes are still there.
    context.after([perso, stories] {
        selectedCredentials().reset();
        resetSearchValues();
    });
    return stories;
}

// The route is pushed on a whole App, so pages that need a navigator around them can be
// photographed alone.
std::unique_ptr<QWidget> widgetsOver(Route* route) {
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

// Selects the first count elements of the unfiltered list, folders included if they come first;
// count must not exceed the length of that list, and 0 selects nothing.
std::unique_ptr<QWidget> widgetsBarWith(GalleryContext& context, int count) {
    widgetsPublishVault(context);
    selectedCredentials().unselectAll();
    const auto elements = filteredCredentials().value()->allElementsWhere([](const auto&) { return true; });
    for (int i = 0; i < count; ++i) selectedCredentials().select(elements[size_t(i)]);
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new CredentialSelectionAppBar);
    // The stretch takes the spare height, which keeps the bar at its own height at the top.
    column->addStretch(1);
    return page;
}

TESSARYN_GALLERY_STATE_SIZED("CredentialSelectionAppBar", "none", QSize(480, 56),
                             [](GalleryContext& context) { return widgetsBarWith(context, 0); });
TESSARYN_GALLERY_STATE_SIZED("CredentialSelectionAppBar", "three", QSize(480, 56),
                             [](GalleryContext& context) { return widgetsBarWith(context, 3); });

// The filters dialog over the vault screen it opens on.
TESSARYN_GALLERY_STATE("CredentialFilters", "neutral", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return galleryVaultScreen(context, [](VaultScreen& screen) { screen.navigator()->push(new CredentialFilters); });
});

TESSARYN_GALLERY_STATE("CredentialFilters", "filtering", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // Both filters are set before the dialog is constructed, so it is built from them instead of
    // being updated afterwards.
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        setFilter({.showWeakPasswords = true});
        setFilter({.searchInLogins = true});
        screen.navigator()->push(new CredentialFilters);
    });
});

TESSARYN_GALLERY_STATE("FolderPickerPage", "greyed", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = widgetsPublishVault(context);
    // The two subfolders are listed beside their parent because the fake takes plain ids. The set
    // is filled before the page is built below.
    stories->stories->unusable = {"1_1", "1_2", "1_4"};
    return widgetsOver(new FolderPickerPage({}));
});

TESSARYN_GALLERY_STATE("FolderPickerPage", "search", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = widgetsPublishVault(context);
    stories->stories->unusable = {"1_2"};
    // In the English sample "card" occurs in the names of 1_2 and 1_4, both inside 1_1, and 1_2 is
    // greyed as well, so one photo shows a match that can be picked and one that can't.
    setFolderSearch(QStringLiteral("card"));
    return widgetsOver(new FolderPickerPage({}));
});

// The stories aren't needed here, as the context keeps them registered until the photo is taken.
TESSARYN_GALLERY_STATE_SIZED("FolderPickerFormField", "root", QSize(480, 120), [](GalleryContext& context) {
    widgetsPublishVault(context);
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new FolderPickerFormField({}));
    column->addStretch(1);
    return page;
});

// The shared folder's form over the vault screen it opens on, the vault's name proposed.
TESSARYN_GALLERY_STATE("PersoSharedVaultCreationForm", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    const QString vaultName = context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre");
    return galleryVaultScreen(context, [vaultName](VaultScreen& screen) {
        // The dialog is pushed before finish is clicked, so the click reaches a form that is
        // already in place. Clicking it untouched is what leads to the state the photo is named
        // for.
        auto* dialog = new PersoSharedVaultCreationFormDialog(vaultName);
        screen.navigator()->push(dialog);
        dialog->finishButton()->click();
    });
});

TESSARYN_GALLERY_STATE("PasswordHistory", "entries", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    // DateTimeValue is filled in microseconds, so the seconds are multiplied by a million:
    // 1560000000 becomes 1560000000000000.
    const auto at = [](int64_t seconds) { return DateTimeValue{seconds * 1000000, false}; };
    // All three entries belong to the same account and run from the oldest to the newest, the last
    // being the current password. The restore callback does nothing, as nobody clicks in a photo.
    return widgetsOver(new PasswordHistory({PasswordHistoryEntry{"2_1", "old-password-2019", at(1560000000)},
                                     PasswordHistoryEntry{"2_1", "Sunflower77", at(1700000000)},
                                     PasswordHistoryEntry{"2_1", "correct horse battery staple", at(1720000000)}},
                                    [](const QString&) {}));
});

}  // namespace
