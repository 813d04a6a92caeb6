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

// Prepares the shared state, then builds the tab over it. The order matters: old search values go
// first, then the search is typed, the vault is made current and published, and only then is the
// view created. The optional callback gets the finished view for taps or selections that need its
// rows.
std::unique_ptr<QWidget> credentialsState(GalleryContext& context, VaultContent content,
                                          const std::function<void(CredentialsView&)>& then = {},
                                          const QString& search = {}) {
    resetSearchValues();
    // A search typed before the tab opens: its field shows it, as the user typed it.
    if (!search.isEmpty()) setSearch(search);
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
    // Index 2 ties the pieces together: the orchestrator's key, the entry in the raw list and the
    // current vault must all use it, or the published content would belong to a vault that is not
    // the one displayed.
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, QStringLiteral("Perso")}}, {}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    // Folding is shared between states, so it starts from an empty set here and a state that wants
    // folded folders sets them after this function returns.
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
    perso->publish(unlockedWith(std::move(content)));
    auto stories = std::make_shared<ScopedCredentialListStories>();
    auto view = std::make_unique<CredentialsView>();
    // Runs once the view exists and the content is published, so the callback can look up rows by
    // identifier.
    if (then) then(*view);
    // The callback holds copies of both shared pointers, so the orchestrator and the recording
    // stories stay alive until the state is finished with. It also clears the selection, the
    // folding and the search, which would otherwise leak into the next state.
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

// A tree two folders deep: 1_2 lies in 1_1 and holds the account 2_3. Folder 1_3 has no children,
// 1_4 has a name too long for a line, and the account 2_1 carries markup in its name, which must
// show as plain text. Names follow the gallery's language, while identifiers stay fixed so that
// states can refer to them.
VaultContent nestedVault(const GalleryContext& context, bool withPasswords = true) {
    const auto sample = [&context](const char* english, const char* french) { return context.sample(english, french); };
    VaultContent content{
        .folders = {folder("1_1", sample("Banks & insurance", "Banques & assurances")), folder("1_2", sample("Cards", "Cartes"), "1_1"),
                    folder("1_3", sample("Empty folder", "Dossier vide")),
                    folder("1_4", sample("A folder whose name is far too long to fit on one line of the list at all, really",
                                         "Un dossier dont le nom est bien trop long pour tenir sur une ligne de la liste, vraiment"))},
        .accounts = {account("2_1", sample("Alpha <b>not bold</b>", "Alpha <b>pas en gras</b>"), "0_0"),
                     ratedAccount("2_2", sample("Bank of the North", "Banque du Nord"), "1_1", "correct horse battery staple 1927!"),
                     ratedAccount("2_3", "Visa", "1_2", "Sunflower77"), account("2_4", sample("Mail", "Messagerie"), "1_4")},
        .codes = {code("2_5", sample("Front door", "Porte d'entrée"), "0_0")},
    };
    if (!withPasswords) content.accounts.clear();
    return content;
}

TESSARYN_GALLERY_STATE("CredentialsView", "welcome", [](GalleryContext& context) {
    return credentialsState(context, {});
});

TESSARYN_GALLERY_STATE("CredentialsView", "nested", [](GalleryContext& context) {
    return credentialsState(context, nestedVault(context), [](CredentialsView& view) {
        // The row is looked up by identifier, because its number depends on how the tree orders
        // and nests the elements.
        view.list()->tapRow(view.list()->listModel()->rowOf("2_2"));
    });
});

TESSARYN_GALLERY_STATE("CredentialsView", "searchWithoutMatch", [](GalleryContext& context) {
    return credentialsState(context, nestedVault(context), {}, context.sample("nothing like this", "rien de tel"));
});

TESSARYN_GALLERY_STATE("CredentialsView", "filterSet", [](GalleryContext& context) {
    auto view = credentialsState(context, nestedVault(context));
    // The filter is set after the view is built, so this state also goes through the view's
    // reaction to a filter change.
    setFilter({.showWeakPasswords = true});
    return view;
});

TESSARYN_GALLERY_STATE("CredentialsView", "cycleAndShared", [](GalleryContext& context) {
    VaultContent content = nestedVault(context);
    // 1_8 and 1_9 name each other as parent, so following the parents from either one never
    // reaches the root "0_0".
    content.folders.push_back(folder("1_8", context.sample("Loop one", "Boucle un"), "1_9"));
    content.folders.push_back(folder("1_9", context.sample("Loop two", "Boucle deux"), "1_8"));
    // The shared vault is itself a folder under the root. Its identifier "sv1/0_0" is the parent
    // that its own account, "sv1/2_9", refers to.
    content.folders.push_back(std::make_shared<const FolderState>(
        FolderState::Fields{.id = "sv1/0_0", .name = context.sample("Team vault", "Coffre de l'équipe"), .parentID = "0_0",
                            .isSharedVault = true}));
    content.accounts.push_back(account("sv1/2_9", context.sample("Shared mailbox", "Boîte partagée"), "sv1/0_0"));
    // Two folders folded: the cycle and the shared vault, last in the list, show whole.
    auto view = credentialsState(context, content);
    // Folding 1_1 hides the Cards folder and two accounts, and folding 1_4 hides one more account.
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::vector<QString>{"1_1", "1_4"}));
    return view;
});

TESSARYN_GALLERY_STATE("CredentialsView", "selection", [](GalleryContext& context) {
    return credentialsState(context, nestedVault(context), [](CredentialsView& view) {
        // Clearing comes first, since doing it after the selection would drop the element just
        // picked.
        selectedCredentials().unselectAll();
        selectedCredentials().select(view.list()->listModel()->rowAt(view.list()->listModel()->rowOf("2_2")).element);
    });
});

TESSARYN_GALLERY_STATE("CredentialsView", "foldedAndOneFolder", [](GalleryContext& context) {
    auto view = credentialsState(context, nestedVault(context));
    // Only 1_1 and 1_4 are folded; the empty folder 1_3 stays open, so folded and open folders
    // show side by side.
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::vector<QString>{"1_1", "1_4"}));
    return view;
});

}  // namespace
