// The connector account screens: the title dialog filled and emptied, the
// creation form of a partner asking every kind of field (personal and Pro
// vault, and refused), and the edition of two e-mail entries, one refused.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"
#include "support/gui/RecordingCredentialTileStories.h"

#include <QLineEdit>

namespace {

void connectorGalleryStories(GalleryContext& context) {
    auto stories = std::make_shared<ScopedCredentialTileStories>();
    context.after([stories] {});
}

// A personal vault "Perso" (2) and a Pro vault (3), the given one current, until the photo is taken.
void connectorGalleryVaults(GalleryContext& context, bool pro) {
    searchtest::resetSearchValues();
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().proVaultOrchestrators[3] = vaultlisttest::FakeProOrchestrator::make(
        3, QStringLiteral("Banque Populaire du Nord"), QStringLiteral("camille.durand@banque-nord.example"));
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        4,
        {{2, QStringLiteral("Perso")}},
        {vaultlisttest::FakeProOrchestrator::describe(3, QStringLiteral("Banque Populaire du Nord"),
                                                      QStringLiteral("camille.durand@banque-nord.example"))}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(pro ? 3 : 2, pro);
    context.after([perso] { searchtest::resetSearchValues(); });
}

std::unique_ptr<QWidget> connectorGalleryScreen(Route* screen) {
    auto app = std::make_unique<App>();
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    app->navigator().push(screen);
    return app;
}

std::vector<ButtonFieldDeclaration> connectorGalleryFields() {
    return {
        {RequestableField::title, QStringLiteral("Civility"), false},
        {RequestableField::firstname, QStringLiteral("First name"), true},
        {RequestableField::lastname, QStringLiteral("Last name"), true},
        {RequestableField::dateOfBirth, QStringLiteral("Date of birth (DD/MM/YYYY)"), std::nullopt},
        {RequestableField::email, QStringLiteral("E-mail & login"), true},
        {RequestableField::postalAddress, QStringLiteral("<b>Postal address</b>"), false},
        {RequestableField::phoneNumber, QStringLiteral("Phone"), false},
        {RequestableField::iban, QStringLiteral("IBAN for refunds"), false},
        {RequestableField::newsletterConsent, QStringLiteral("newsletter"), false},
    };
}

CreateConnectorAccountScreen* connectorGalleryCreation() {
    return new CreateConnectorAccountScreen(
        QStringLiteral("https://www.partner-shop.example/en/account/create?campaign=winter"), QStringLiteral("btn-1"),
        connectorGalleryFields());
}

OpaqueJson connectorGalleryEmail(const char* key, const char* address) {
    return OpaqueJson(Json{{"type", "email"}, {"key", key}, {"value", Json{{"address", address}}}});
}

}  // namespace

TESSARYN_GALLERY_STATE("ConnectorAccountAccountTitleDialog", "filled", [](GalleryContext& context) {
    connectorGalleryStories(context);
    auto app = std::make_unique<App>();
    app->navigator().push(new Route(QStringLiteral("VaultListScreen")));
    app->navigator().push(new ConnectorAccountAccountTitleDialog(QStringLiteral("www.partner-shop.example")));
    return app;
});
TESSARYN_GALLERY_STATE("ConnectorAccountAccountTitleDialog", "emptied", [](GalleryContext& context) {
    connectorGalleryStories(context);
    auto app = std::make_unique<App>();
    app->navigator().push(new Route(QStringLiteral("VaultListScreen")));
    auto* dialog = new ConnectorAccountAccountTitleDialog(QString());
    app->navigator().push(dialog);
    dialog->field()->validate();
    return app;
});

TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "personal", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, false);
    return connectorGalleryScreen(connectorGalleryCreation());
});
TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "pro", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, true);
    return connectorGalleryScreen(connectorGalleryCreation());
});
TESSARYN_GALLERY_STATE_SIZED("CreateConnectorAccountScreen", "required", QSize(960, 1240), [](GalleryContext& context) {
    connectorGalleryStories(context);
    connectorGalleryVaults(context, false);
    auto* screen = new CreateConnectorAccountScreen(QStringLiteral("partner example"), QStringLiteral("btn-1"),
                                                    connectorGalleryFields());
    auto app = connectorGalleryScreen(screen);
    screen->create();
    return app;
});

TESSARYN_GALLERY_STATE("EditConnectorAccountScreen", "two-emails-error", [](GalleryContext& context) {
    connectorGalleryStories(context);
    ConnectorAccountState::Fields fields;
    fields.id = QStringLiteral("c_1");
    fields.name = QStringLiteral("Partner shop");
    fields.url = QStringLiteral("https://www.partner-shop.example");
    fields.note = QStringLiteral("Loyalty card number on the back of the receipt.");
    fields.accountData = {connectorGalleryEmail("Login e-mail", "camille.durand@example.org"),
                          OpaqueJson(Json{{"type", "phoneNumber"}, {"key", "Phone"}, {"value", "0600000000"}}),
                          connectorGalleryEmail("Invoices & receipts", "camille@")};
    auto* screen = new EditConnectorAccountScreen(std::make_shared<const ConnectorAccountState>(std::move(fields)));
    auto app = connectorGalleryScreen(screen);
    screen->save();
    return app;
});
