// The bodies of the credential rows: an account (password hidden and shown,
// the advice colours, a one-time code with its ring, two addresses, a note),
// a blind account, the note dialog, the insecure-address confirmation, the
// secure-code screens and body, and the connector account. The note dialog
// is shown over the vault screen whose open account opens it; names and notes
// are in the picture's language.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/credential_tiles/ConnectorAccountTile.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/pages/credential_tiles/CredentialTileScreens.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/pages/credential_tiles/SecureCodeScreens.h"
#include "gui/pages/credential_tiles/SecureCodeTileContent.h"
#include "gui/pages/credential_tiles/TotpCard.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/CredentialList.h"
#include "support/gui/RecordingCredentialTileStories.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each gallery state builds one widget tree in a fixed condition and returns it to be
// photographed. The states share small builders: sample accounts and codes, a padded column or an
// App to host the content, and a published vault. Fakes are put in place before the content that
// relies on them is built, and context.after holds what must outlive the builder until the photo
// is taken. Some states then click or submit to reach a condition that the data alone does not
// give.
QString galleryNote(const GalleryContext& context) {
    return context.sample("Recovery questions in the safe.\n<b>Not</b> shared.",
                          "Questions de secours dans le coffre.\n<b>Pas</b> partagé.");
}

// The same account serves each rating, so two pictures of it differ only by strength, access level
// and what the state clicks.
InternetAccountStatePtr galleryAccount(const GalleryContext& context, AggStrength strength,
                                       std::optional<int64_t> duplicates = std::nullopt) {
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("acc_1");
    fields.name = QStringLiteral("Forge");
    fields.login = QStringLiteral("ada.lovelace+newsletters@analytical-engines.example.org");
    fields.password = QStringLiteral("correct-Horse-battery-5taple");
    fields.urls = {QStringLiteral("https://forge.example.org/login?next=/projects/difference-engine/issues/4512"),
                   QStringLiteral("http://old.example.org")};
    fields.note = galleryNote(context);
    // An account gets a one-time code card only if it carries a descriptor; without this line
    // galleryBody would find no TotpCard to press.
    fields.totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    fields.strength = DetailedStrength{strength, duplicates.value_or(0), EntropicStrength::unknown};
    return std::make_shared<const InternetAccountState>(std::move(fields));
}

// The fake stories registered until the photo is taken, at the given level.
void galleryStories(GalleryContext& context, AccessLevel level) {
    auto stories = std::make_shared<ScopedCredentialTileStories>();
    stories->stories->level->setValue(level);
    // The callback does nothing when called. Its capture is what counts: it keeps the scoped fakes
    // alive after this function returns, and they go when the context drops it.
    context.after([stories] {});
}

// Takes ownership of the content through the layout. The default width of 480 plus two margins of
// 16 gives 512, the width of the states that use this column.
std::unique_ptr<QWidget> galleryColumn(QWidget* content, int width = 480) {
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("galleryPage"));
    // The selector names the page alone, so the grey background is not inherited by the cards
    // inside it.
    page->setStyleSheet(QStringLiteral("#galleryPage { background: #F4F5FA; }"));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(16, 16, 16, 16);
    content->setMaximumWidth(width);
    column->addWidget(content);
    // The stretch takes the spare height, which keeps the content at its natural height at the top
    // of the page.
    column->addStretch(1);
    return page;
}

// The stories come first because the content picks its cards by access level. The optional clicks
// follow once the cards exist.
std::unique_ptr<QWidget> galleryBody(GalleryContext& context, AccessLevel level, AggStrength strength,
                                     bool showPassword, bool withCode) {
    galleryStories(context, level);
    auto* content = new InternetAccountTileContent(galleryAccount(context, strength));
    // The password card starts masked, so one click on its button shows the password, by the same
    // path as a user's click.
    if (showPassword)
        if (auto* obscure = content->findChild<ObscureTextButton*>()) obscure->click();
    // The lookup gives null where there is no such card; the state is then drawn as it is.
    if (withCode)
        if (auto* card = content->findChild<TotpCard*>()) card->generateTotpCode();
    return galleryColumn(content);
}

}  // namespace

// The one state of this column group that generates a code, so the countdown ring is seen here.
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "hidden-green", QSize(512, 640), [](GalleryContext& context) {
    return galleryBody(context, OwnerAccess, AggStrength::green, false, true);
});
// A reader may see secrets, so the password can be shown at this level too.
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "shown-orange", QSize(512, 640), [](GalleryContext& context) {
    return galleryBody(context, ReaderAccess, AggStrength::orange, true, false);
});
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "red", QSize(512, 640), [](GalleryContext& context) {
    return galleryBody(context, OwnerAccess, AggStrength::red, false, false);
});
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "unrated", QSize(512, 640), [](GalleryContext& context) {
    return galleryBody(context, OwnerAccess, AggStrength::unknown, false, false);
});
// The password, the one-time code and the note become forbidden-access cards, while the login and
// the addresses stay readable.
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "blind", QSize(512, 640), [](GalleryContext& context) {
    return galleryBody(context, BlindAccess, AggStrength::green, false, false);
});

// Opened by the note of an account: over the vault screen.
TESSARYN_GALLERY_STATE("NoteDialog", "several-lines", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The shared note has real line breaks and the added paragraph is one long line, so the dialog
    // shows both kept breaks and wrapping.
    const QString note = galleryNote(context) +
                         context.sample("\n\nA very long line of the note that goes on and on so that it has to wrap "
                                        "inside the dialog's text view.",
                                        "\n\nUne très longue ligne de la note qui continue encore et encore, si bien "
                                        "qu'elle doit revenir à la ligne dans la vue du texte.");
    // The note is captured by value, so the callback does not depend on this function's locals
    // when the vault screen runs it.
    return galleryVaultScreen(context, [note](VaultScreen& screen) { screen.navigator()->push(new NoteDialog(note)); });
});

TESSARYN_GALLERY_STATE("InternetAccountTileContent", "insecure-address", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The fakes are set up here and not through galleryStories because a flag must be set on them;
    // the level stays at the fakes' default.
    auto stories = std::make_shared<ScopedCredentialTileStories>();
    stories->stories->asksConfirmation = true;
    context.after([stories] {});
    auto app = std::make_unique<App>();
    auto* content = new InternetAccountTileContent(galleryAccount(context, AggStrength::green));
    // The content sits on a page of the app's navigator, and the page is pushed before the link is
    // opened, so the confirmation appears over it.
    auto* page = new Route(Route::Kind::page);
    (new QVBoxLayout(page))->addWidget(content);
    app->navigator().push(page);
    // An http address with a user and a password in it, which is the case the confirmation warns
    // about.
    content->openLink(QStringLiteral("http://u:p@old.example.org"));
    return app;
});

TESSARYN_GALLERY_STATE_SIZED("ConnectorAccountTile", "long-address", QSize(512, 120), [](GalleryContext& context) {
    galleryStories(context, OwnerAccess);
    ConnectorAccountState::Fields fields;
    fields.id = QStringLiteral("c_1");
    // Longer than the 480 pixels the tile may take, so the picture shows how the address is
    // shortened.
    fields.url = QStringLiteral("https://partner.example.org/accounts/sign-in/with/a/very/long/path/that/is/cut");
    fields.userId = QStringLiteral("user-42");
    return galleryColumn(new ConnectorAccountTile(std::make_shared<const ConnectorAccountState>(std::move(fields))));
});

namespace {

// The ids tie in with galleryPublishVault: the parent 1_1 is its first folder, and 3_1 is the id
// the edition state asks for.
SecureCodeStatePtr gallerySecureCode(const GalleryContext& context, std::optional<QString> note) {
    return std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
        .id = QStringLiteral("3_1"),
        .name = context.sample("Garage door of the house in the mountains", "Porte du garage de la maison à la montagne"),
        .parentID = QStringLiteral("1_1"), .code = QStringLiteral("0451-A7"), .note = std::move(note)});
}

// A vault with folders and the code, published until the photo is taken.
void galleryPublishVault(GalleryContext& context) {
    // These values are shared by the whole program, so they are reset before the vault is set up
    // and again after the photo; otherwise one picture's vault would show in the next.
    searchtest::resetSearchValues();
    const QString personal = context.sample("Personal", "Personnel");
    // The id 2 must be the same in the orchestrator, the map key, the vault list and the current
    // vault, or the published content would not belong to the vault on screen.
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, personal);
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, personal}}, {}});
    // The list is recomputed before vault 2 is made current, so the vault is already known when it
    // is selected. The content is published last.
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    perso->publish(searchtest::unlockedWith(searchtest::VaultContent{
        .folders = {searchtest::folder("1_1", context.sample("Home", "Maison")),
                    searchtest::folder("1_2", context.sample("Family cars and bikes", "Voitures et vélos de la famille"),
                                       "1_1")},
        .codes = {gallerySecureCode(context, context.sample("Press twice on the button.\nThe spare remote is in the shed.",
                                                            "Appuyer deux fois sur le bouton.\nLa télécommande de "
                                                            "secours est dans l'abri."))}}));
    // The capture also keeps the fake vault alive until the reset has run.
    context.after([perso] { searchtest::resetSearchValues(); });
}

// The empty route named VaultScreen lies below the screen, so the screen is not the navigator's
// first page and has one to go back to. The navigator gets both routes.
std::unique_ptr<QWidget> galleryScreen(Route* screen) {
    auto app = std::make_unique<App>();
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    app->navigator().push(screen);
    return app;
}

}  // namespace

// The folder field exists only when the current vault has folders, so the vault is published
// before the screen is built.
TESSARYN_GALLERY_STATE("SecureCodeCreationScreen", "folder-field", [](GalleryContext& context) {
    galleryStories(context, OwnerAccess);
    galleryPublishVault(context);
    return galleryScreen(new SecureCodeCreationScreen);
});
// "Add a field" open, as a click on it opens it: one entry, the menus' card.
TESSARYN_GALLERY_STATE("SecureCodeCreationScreen", "add-field-menu-open", [](GalleryContext& context) {
    galleryStories(context, OwnerAccess);
    galleryPublishVault(context);
    auto* screen = new SecureCodeCreationScreen;
    auto app = galleryScreen(screen);
    // The app is sized and shown here, ahead of the photo, because the menu is placed against a
    // button that must already have its final position.
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    // One pass can post further layout and paint events, so several are run before the click, and
    // again after it for the menu.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    screen->form()->addFieldButton()->click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return app;
});
// Submitting with an empty title and code marks both fields as required and starts no story, so
// the form stays open with its errors.
TESSARYN_GALLERY_STATE("SecureCodeCreationScreen", "required", [](GalleryContext& context) {
    galleryStories(context, OwnerAccess);
    auto* screen = new SecureCodeCreationScreen;
    auto app = galleryScreen(screen);
    screen->form()->submit();
    return app;
});
// The id must be that of the published code: an unknown id would give an empty form. The stored
// note is why the note field is shown from the start.
TESSARYN_GALLERY_STATE("SecureCodeEditionScreen", "note", [](GalleryContext& context) {
    galleryStories(context, OwnerAccess);
    galleryPublishVault(context);
    return galleryScreen(new SecureCodeEditionScreen(QStringLiteral("3_1")));
});
// The body takes its code directly, so no vault has to be published for this state or the blind
// one.
TESSARYN_GALLERY_STATE_SIZED("SecureCodeTileContent", "reader", QSize(512, 200), [](GalleryContext& context) {
    galleryStories(context, ReaderAccess);
    return galleryColumn(new SecureCodeTileContent(gallerySecureCode(context, context.sample("A note", "Une note"))));
});
TESSARYN_GALLERY_STATE_SIZED("SecureCodeTileContent", "blind", QSize(512, 200), [](GalleryContext& context) {
    galleryStories(context, BlindAccess);
    return galleryColumn(new SecureCodeTileContent(gallerySecureCode(context, context.sample("A note", "Une note"))));
});

// Shows the account inside the real list and not in a bare column, so the body is laid out within
// a row.
std::unique_ptr<QWidget> galleryAccountInList(GalleryContext& context, bool generateCode) {
    // The tiles' bodies: the program's registrations (the gallery's start).
    galleryStories(context, OwnerAccess);
    const std::vector<InternetAccountStatePtr> accounts{galleryAccount(context, AggStrength::orange)};
    const std::vector<SecureCodeStatePtr> codes{gallerySecureCode(context, context.sample("A note", "Une note"))};
    auto* list = new CredentialListView;
    list->setTree(buildFilteredFolderTree(FolderTreeSources{
                      .filter = CredentialFilter::none(), .internetAccounts = accounts, .secureCodes = codes}),
                  {});
    // The row number comes from the tree just set, so this must follow setTree. The tap opens the
    // account, which builds its body.
    list->tapRow(list->listModel()->rowOf(QStringLiteral("acc_1")));
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list);
    // The zero timer fires on a later turn of the event loop. The list is its context object, so
    // the call is dropped if the list is destroyed first.
    if (generateCode) {
        // Pressed once the open account is on screen.
        QTimer::singleShot(0, list, [list] {
            if (auto* card = list->findChild<TotpCard*>()) card->generateTotpCode();
        });
    }
    return page;
}

TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "in-list", QSize(600, 720), [](GalleryContext& context) {
    return galleryAccountInList(context, false);
});

// The one-time code generated in the open account of the list: the countdown ring whole in its row.
TESSARYN_GALLERY_STATE_SIZED("InternetAccountTileContent", "in-list-totp-generated", QSize(600, 720), [](GalleryContext& context) {
    return galleryAccountInList(context, true);
});
