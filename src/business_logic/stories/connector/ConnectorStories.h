#pragma once

// The stories of connector (partner-site) accounts. For now the recogniser of
// the partner's link, which the deep-link dispatcher uses; the handling of the
// link and the account stories come with the connector accounts themselves.

#include <QUrl>

class ConnectorStories {
public:
    // A partner's link: scheme "tessaryn", host "protocol", with both "url"
    // and "buttonId" query parameters. The same link under another scheme is
    // not one (any web page could otherwise make the app contact a partner).
    static bool isConnectorProcotolLink(const QUrl& uri);
};
