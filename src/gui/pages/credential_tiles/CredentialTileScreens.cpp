#include "gui/pages/credential_tiles/CredentialTileScreens.h"

#include "gui/pages/credential_tiles/ConnectorAccountTile.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/widgets/credential/CredentialList.h"

void registerCredentialTileScreens() {
    CredentialTile::bodyProvider(CredentialTile::Kind::internetAccount) =
        [](const CredentialElementStatePtr& element) -> QWidget* {
        auto account = std::dynamic_pointer_cast<const InternetAccountState>(element);
        return account ? new InternetAccountTileContent(std::move(account)) : nullptr;
    };
    CredentialTile::bodyProvider(CredentialTile::Kind::connectorAccount) =
        [](const CredentialElementStatePtr& element) -> QWidget* {
        auto account = std::dynamic_pointer_cast<const ConnectorAccountState>(element);
        return account ? new ConnectorAccountTile(std::move(account)) : nullptr;
    };
}
