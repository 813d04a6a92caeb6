/*
 * Turns the clear view of a shared vault's items into JSON and reduces addresses to what that view
 * may hold. The toMap methods copy their fields as they are, so the reduction by serverViewUrl has
 * to happen earlier, when the details are filled.
 */
#include "business_logic/external_models/raw_pro_shared_vault_content/SharedVaultContentDetails.h"

#include "business_logic/services/SafeUri.h"

#include <QUrl>

Json SharedAccountPublicDetails::toMap() const
{
    Json map = Json::object();
    map["id"] = id.toStdString();
    Json urlArray = Json::array();
    for (const QString& url : urls) urlArray.push_back(url.toStdString());
    map["urls"] = std::move(urlArray);
    map["name"] = name.toStdString();
    map["login"] = login ? Json(login->toStdString()) : Json(nullptr);
    return map;
}

Json SharedCodePublicDetails::toMap() const
{
    Json map = Json::object();
    map["id"] = id.toStdString();
    map["name"] = name.toStdString();
    return map;
}

Json SharedVaultContentDetails::toMap() const
{
    Json accountArray = Json::array();
    for (const SharedAccountPublicDetails& account : accounts) accountArray.push_back(account.toMap());
    Json codeArray = Json::array();
    for (const SharedCodePublicDetails& code : codes) codeArray.push_back(code.toMap());
    Json map = Json::object();
    map["accounts"] = std::move(accountArray);
    map["codes"] = std::move(codeArray);
    return map;
}

QString serverViewUrl(const QString& url)
{
    const QUrl uri = parseUnsafeUri(url);
    const QString host = uri.host();
    if (host.isEmpty()) return QStringLiteral("https://");
    return uri.scheme() + QStringLiteral("://") + host;
}
