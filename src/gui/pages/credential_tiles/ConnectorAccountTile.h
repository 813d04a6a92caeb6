#pragma once

// The body of an unfolded connector (partner) account: a card "Url" with the
// partner's address on one line and a "Connect" button; the button and a tap
// sign in at the partner through the story, whose refusal shows "Cannot
// connect: " and the partner's text (plain text).

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"

#include <QWidget>

class TessarynButton;
class TileCard;

class ConnectorAccountTile : public QWidget {
    Q_OBJECT
public:
    explicit ConnectorAccountTile(ConnectorAccountStatePtr account, QWidget* parent = nullptr);

    TileCard* card() const { return m_card; }
    TessarynButton* connectButton() const { return m_connect; }
    void connectToPartner();

private:
    ConnectorAccountStatePtr m_account;
    TileCard* m_card;
    TessarynButton* m_connect;
};
