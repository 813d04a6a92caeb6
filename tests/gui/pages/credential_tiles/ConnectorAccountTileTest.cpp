// The connector account's body: Connect (button or tap) hands the account's
// user, password and address to the story; a refusal shows the partner's text.

#include "gui/pages/credential_tiles/ConnectorAccountTile.h"

#include "CredentialTilesFixture.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/TileCard.h"

#include <QTest>

using namespace credentialtilestest;

namespace {

// Puts the connector tile in the fixture's layout and reads two recorders, the story calls and the
// toasts, after each gesture. The single test goes through acceptance, refusal and a French
// refusal in that order, and state carries over: the connect error set for the second step is
// still in force for the third.
class ConnectorAccountTileTest : public CredentialTilesTest {};

TEST_F(ConnectorAccountTileTest, ConnectPassesTheAccountAndShowsThePartnersError) {
    ConnectorAccountState::Fields fields;
    fields.id = QStringLiteral("c_1");
    fields.url = QStringLiteral("https://partner.example.org/login");
    fields.userId = QStringLiteral("user-42");
    // Markup in the password shows that it reaches the story exactly as typed, neither escaped nor
    // stripped.
    fields.password = QStringLiteral("pw<b>");
    auto* tile = new ConnectorAccountTile(std::make_shared<const ConnectorAccountState>(std::move(fields)));
    hostLayout->addWidget(tile);
    testsupport::drainEvents();
    EXPECT_EQ(tile->connectButton()->toolTip(), "Connect");

    tile->connectButton()->click();
    // A tap on the card's area must make the same call as the button, hence the same string twice
    // in the expected list.
    QTest::mouseClick(tile->card()->area(), Qt::LeftButton);
    testsupport::drainEvents();
    const QString call = "connect:user-42|pw<b>|https://partner.example.org/login";
    EXPECT_EQ(tiles.stories->calls, (QStringList{call, call}));
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());

    tiles.stories->connectError = QStringLiteral("<i>refused</i>");
    tile->connectButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: Cannot connect: <i>refused</i>"});

    // The language changes before the second tile is built, so its tooltip is already French when
    // read.
    guitest::ScopedLanguage french(AppLanguage::french);
    fakes.toasts->shown.clear();
    auto* frenchTile = new ConnectorAccountTile(std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{}));
    hostLayout->addWidget(frenchTile);
    EXPECT_EQ(frenchTile->connectButton()->toolTip(), "Connexion");
    frenchTile->connectToPartner();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown, QStringList{QString::fromUtf8("error: Erreur de connexion\u00a0: <i>refused</i>")});
}

}  // namespace
