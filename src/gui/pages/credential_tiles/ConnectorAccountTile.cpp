/*
 * Shows the address of a connector account on a card whose tap and launch button do the same
 * thing: they sign in at the partner. Both end in connectToPartner(), which reads the credentials
 * from the held account state and hands them to the story, so the tile keeps no result and only a
 * refusal comes back, as a toast.
 */
#include "gui/pages/credential_tiles/ConnectorAccountTile.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TileCard.h"

#include <QVBoxLayout>

ConnectorAccountTile::ConnectorAccountTile(ConnectorAccountStatePtr account, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    m_connect = new TessarynButton("icon", [this] { connectToPartner(); }, QString());
    m_connect->setIconOnly(Icons::icon(u"launch", TessarynColors::icon, 20), tr("Connect"));
    m_connect->setIconSize(QSize(20, 20));
    m_card = new TileCard(tr("Url"), new TileCardUrlSubtitle(m_account->url()), [this] { connectToPartner(); },
                          {m_connect}, this);
    layout->addWidget(m_card);
}

void ConnectorAccountTile::connectToPartner() {
    // The toast still shows when the tile has gone in the meantime.
    const QString prefix = tr("Cannot connect: ");
    // The callback owns a copy of the prefix and captures no this, so it touches nothing of a
    // deleted tile.
    fireAndForget(storyInterface<CredentialTileStories>().connect(
                      m_account->userId(), [prefix](QString text) { TessarynNotifications::error(prefix + text); },
                      m_account->password(), m_account->url()),
                  "ConnectorStories.connect");
}
