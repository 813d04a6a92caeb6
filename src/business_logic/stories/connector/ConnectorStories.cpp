#include "business_logic/stories/connector/ConnectorStories.h"

#include <QUrlQuery>

bool ConnectorStories::isConnectorProcotolLink(const QUrl& uri) {
    if (uri.scheme() != QStringLiteral("tessaryn") || uri.host() != QStringLiteral("protocol")) return false;
    const QUrlQuery query(uri);
    return query.hasQueryItem(QStringLiteral("url")) && query.hasQueryItem(QStringLiteral("buttonId"));
}
