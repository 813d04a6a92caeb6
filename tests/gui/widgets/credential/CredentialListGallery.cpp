// The credentials tab in its states, over a vault published through the fake
// orchestrator.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "support/gui/RecordingCredentialListStories.h"

using namespace searchtest;

namespace {

std::unique_ptr<QWidget> credentialsState(GalleryContext& context, VaultContent content,
                                          const std::function<void(CredentialsView&)>& then = {}) {
    resetSearchValues();
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, QStringLiteral("Perso")}}, {}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
    perso->publish(unlockedWith(std::move(content)));
    auto stories = std::make_shared<ScopedCredentialListStories>();
    auto view = std::make_unique<CredentialsView>();
    if (then) then(*view);
    context.after([perso, stories] {
        selectedCredentials().reset();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        resetSearchValues();
    });
    return view;
}

// An account whose password rates medium or strong.
InternetAccountStatePtr ratedAccount(const QString& id, const QString& name, const QString& parentID, const QString& password) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.parentID = parentID;
    fields.password = password;
    return std::make_shared<const InternetAccountState>(fields);
}

VaultContent nestedVault(bool withPasswords = true) {
    VaultContent content{
        .folders = {folder("1_1", "Banks & insurance"), folder("1_2", "Cards", "1_1"), folder("1_3", "Empty folder"),
                    folder("1_4", "A folder whose name is far too long to fit on one line of the list at all, really")},
        .accounts = {account("2_1", "Alpha <b>not bold</b>", "0_0"), ratedAccount("2_2", "Bank of the North", "1_1", "correct horse battery staple 1927!"),
                     ratedAccount("2_3", "Visa", "1_2", "Sunflower77"), account("2_4", "Mail", "1_4")},
        .codes = {code("2_5", "Front door", "0_0")},
    };
    if (!withPasswords) content.accounts.clear();
    return content;
}

TESSARYN_GALLERY_STATE("CredentialsView", "welcome", [](GalleryContext& context) {
    return credentialsState(context, {});
});

TESSARYN_GALLERY_STATE("CredentialsView", "nested", [](GalleryContext& context) {
    return credentialsState(context, nestedVault(), [](CredentialsView& view) {
        view.list()->tapRow(view.list()->listModel()->rowOf("2_2"));
    });
});

TESSARYN_GALLERY_STATE("CredentialsView", "searchWithoutMatch", [](GalleryContext& context) {
    auto view = credentialsState(context, nestedVault());
    setSearch(QStringLiteral("nothing like this"));
    return view;
});

TESSARYN_GALLERY_STATE("CredentialsView", "filterSet", [](GalleryContext& context) {
    auto view = credentialsState(context, nestedVault());
    setFilter({.showWeakPasswords = true});
    return view;
});

TESSARYN_GALLERY_STATE("CredentialsView", "cycleAndShared", [](GalleryContext& context) {
    VaultContent content = nestedVault();
    content.folders.push_back(folder("1_8", "Loop one", "1_9"));
    content.folders.push_back(folder("1_9", "Loop two", "1_8"));
    content.folders.push_back(std::make_shared<const FolderState>(
        FolderState::Fields{.id = "sv1/0_0", .name = "Team vault", .parentID = "0_0", .isSharedVault = true}));
    content.accounts.push_back(account("sv1/2_9", "Shared mailbox", "sv1/0_0"));
    return credentialsState(context, content);
});

TESSARYN_GALLERY_STATE("CredentialsView", "selection", [](GalleryContext& context) {
    return credentialsState(context, nestedVault(), [](CredentialsView& view) {
        selectedCredentials().unselectAll();
        selectedCredentials().select(view.list()->listModel()->rowAt(view.list()->listModel()->rowOf("2_2")).element);
    });
});

TESSARYN_GALLERY_STATE("CredentialsView", "foldedAndOneFolder", [](GalleryContext& context) {
    auto view = credentialsState(context, nestedVault());
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::vector<QString>{"1_1", "1_4"}));
    return view;
});

}  // namespace
