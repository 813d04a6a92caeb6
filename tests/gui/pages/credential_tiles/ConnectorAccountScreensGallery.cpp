// The connector account screens: the title dialog filled and emptied, the
// creation form of a partner asking every kind of field (personal and Pro
// vault, and refused), and the edition of two e-mail entries, one refused.
// The title dialog is shown over the vault screen it opens on; names, the
// partner's field labels and notes are in the picture's language.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "support/gui/RecordingCredentialTileStories.h"

#include <QLineEdit>

namespace {

// Builds the widget tree photographed for a gallery state, with recording stories registered in
// place of the real ones so that no account is really created or edited. The creation states first
// fill the global vault list and pick the current vault, then build the form and push it on the
// navigator of a fresh App. The title dialog takes another path and is pushed from a callback that
// receives the vault screen. The refused states act on the form once it is pushed, through
// create() or save(). The empty callback given to after() exists for its capture, which keeps the
// recorder alive as long as the context holds it.
void connectorGalleryStories(GalleryContext& context) {
    auto stories = std::make_shared<ScopedCredentialTileStories>();
    context.after([stories] {});
}

// A personal vault (2) and a Pro vault (3), the given one current, until the photo is taken.
void connectorGalleryVaults(GalleryContext& context, bool pro) {
    // The same reset runs here and in the after() callback below, so the state starts from reset
    // values and does not leave its own behind.
    searchtest::resetSearchValues();
    const QString personal = context.sample("Personal", "Personnel");
    const QString bank = context.sample("People's Bank of the North", "Banque Populaire du Nord");
    // Kept in a local as well as in the map, because the closing callback captures it and so holds
    // on to it until the reset has run.
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, personal);
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().proVaultOrchestrators[3] =
        vaultlisttest::FakeProOrchestrator::make(3, bank, QStringLiteral("camille.durand@banque-nord.example"));
    // The raw list describes the same two vaults as the orchestrators above. Ids, names and the
    // Pro e-mail have to agree on both sides: 2 is the personal vault, 3 the Pro one.
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        4,
        {{2, personal}},
        {vaultlisttest::FakeProOrchestrator::describe(3, bank, QStringLiteral("camille.durand@banque-nord.example"))}});
    // Runs after both the orchestrators and the raw list are in place, and before a current vault
    // is picked among them.
    vaultListOrchestrator().recomputeState();
    // The id and the flag go together: pro gives vault 3, otherwise vault 2.
    setCurrentVault(pro ? 3 : 2, pro);
    context.after([perso] { searchtest::resetSearchValues(); });
}

// Puts the screen over a plain route named VaultScreen, as when it is opened from a vault. The
// caller can go on using its own pointer to the screen while the returned app lives, which the
// refused states do.
std::unique_ptr<QWidget> connectorGalleryScreen(Route* screen) {
    auto app = std::make_unique<App>();
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    app->navigator().push(screen);
    return app;
}

// The fields the partner asks for, labelled in the partner site's language (the picture's).
std::vector<ButtonFieldDeclaration> connectorGalleryFields(const GalleryContext& context) {
    // The last value says whether an entry is mandatory, and true, false and nullopt all occur. An
    // empty entry is refused for true alone. The "&" and the <b> tags are there to show that
    // labels appear as written; the consent's box has its own text instead of the label given
    // here.
    return {
        {RequestableField::title, context.sample("Civility", "Civilité"), false},
        {RequestableField::firstname, context.sample("First name", "Prénom"), true},
        {RequestableField::lastname, context.sample("Last name", "Nom"), true},
        {RequestableField::dateOfBirth, context.sample("Date of birth (DD/MM/YYYY)", "Date de naissance (JJ/MM/AAAA)"),
         std::nullopt},
        {RequestableField::email, context.sample("E-mail & login", "E-mail & identifiant"), true},
        {RequestableField::postalAddress, context.sample("<b>Postal address</b>", "<b>Adresse postale</b>"), false},
        {RequestableField::phoneNumber, context.sample("Phone", "Téléphone"), false},
        {RequestableField::iban, context.sample("IBAN for refunds", "IBAN pour les remboursements"), false},
        {RequestableField::newsletterConsent, context.sample("newsletter", "lettre d'information"), false},
    };
}

// The address has a path and a query on purpose: the heading shows it whole, while the proposed
// title is just its host.
CreateConnectorAccountScreen* connectorGalleryCreation(const GalleryContext& context) {
    return new CreateConnectorAccountScreen(
        QStringLiteral("https://www.partner-shop.example/en/account/create?campaign=winter"), QStringLiteral("btn-1"),
        connectorGalleryFields(context));
}

// The address sits one level down, in an object under "value", which is where the edition form
// reads it. The key becomes the label of the entry.
OpaqueJson connectorGalleryEmail(const QString& key, const char* address) {
    return OpaqueJson(Json{{"type", "email"}, {"key", key.toStdString()}, {"value", Json{{"address", address}}}});
}

// The title dialog over the vault screen, the vault the account is made in open.
std::unique_ptr<QWidget> connectorTitleDialog(GalleryContext& context, const QString& proposed, bool emptied) {
    connectorGalleryStories(context);
    // The lambda copies both arguments, so it does not depend on this function's parameters still
    // existing when it is called.
    return galleryVaultScreen(context, [proposed, emptied](VaultScreen& screen) {
        auto* dialog = new ConnectorAccountAccountTitleDialog(proposed);
        screen.navigator()->push(dialog);
        // An empty title shows no error by itself here, so the check is run by hand to get the
        // required message into the picture.
        if (emptied) dialog->field()->validate();
    });
}

}  // namespace

TESSARYN_GALLERY_STATE("ConnectorAccountAccountTitleDialog", "filled", [](GalleryContext& context) {
    return connectorTitleDialog(context, QStringLiteral("www.partner-shop.example"), false);
});
TESSARYN_GALLERY_STATE("ConnectorAccountAccountTitleDialog", "emptied", [](GalleryContext& context) {
    return connectorTitleDialog(context, QString(), true);
});

TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "personal", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, false);
    return connectorGalleryScreen(connectorGalleryCreation(context));
});
// With the Pro vault current, the e-mail entry starts with the Pro user's address, whereas it is
// empty in the personal picture.
TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "pro", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, true);
    return connectorGalleryScreen(connectorGalleryCreation(context));
});
TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "required", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, false);
    // This text is not an address with a host, so no title can be proposed and the title starts
    // empty.
    auto* screen = new CreateConnectorAccountScreen(QStringLiteral("partner example"), QStringLiteral("btn-1"),
                                                    connectorGalleryFields(context));
    auto app = connectorGalleryScreen(screen);
    // Called once the form is on the navigator. The title, first name, last name and e-mail are
    // empty and mandatory, so they show the error and the form stays.
    screen->create();
    return app;
});

TESSARYN_GALLERY_STATE("EditConnectorAccountScreen", "two-emails-error", [](GalleryContext& context) {
    connectorGalleryStories(context);
    ConnectorAccountState::Fields fields;
    fields.id = QStringLiteral("c_1");
    fields.name = context.sample("Partner shop", "Boutique partenaire");
    fields.url = QStringLiteral("https://www.partner-shop.example");
    fields.note = context.sample("Loyalty card number on the back of the receipt.",
                                 "Numéro de carte de fidélité au dos du ticket de caisse.");
    // Of these three entries the form shows the two e-mails and leaves the phone number out. The
    // second address stops after the "@", which makes its format invalid.
    fields.accountData = {
        connectorGalleryEmail(context.sample("Login e-mail", "E-mail de connexion"), "camille.durand@example.org"),
        OpaqueJson(Json{{"type", "phoneNumber"},
                        {"key", context.sample("Phone", "Téléphone").toStdString()},
                        {"value", "0600000000"}}),
        connectorGalleryEmail(context.sample("Invoices & receipts", "Factures & reçus"), "camille@")};
    auto* screen = new EditConnectorAccountScreen(std::make_shared<const ConnectorAccountState>(std::move(fields)));
    auto app = connectorGalleryScreen(screen);
    // The check fails on the second address, so the story is not called and the picture shows one
    // entry in error beside a valid one.
    screen->save();
    return app;
});
