/*
 * Converts the quick-mode record and its sessions to and from JSON and to text. Reading is all or
 * nothing: a port out of range or one malformed session throws, and no cache is returned. The JSON
 * carries the session keys in full because reading needs them back, so it must be handled as a
 * secret, unlike the text form.
 */
#include "business_logic/external_models/brower_extension_quick_mode_cache/BrowserExtensionQuickModeCache.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

AuthorizedSessions AuthorizedSessions::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "AuthorizedSessions");
    AuthorizedSessions s;
    s.sessionId = jsonread::requiredString(obj, "sessionId");
    s.secretKeyBase64 = jsonread::requiredString(obj, "secretKeyBase64");
    // An unrecognised name is not kept: a later toMap writes the name of BrowserApp::unknown in
    // its place.
    s.browser = BrowserApp::fromName(jsonread::requiredString(obj, "browser"));
    return s;
}

Json AuthorizedSessions::toMap() const {
    Json out = Json::object();
    out["sessionId"] = toStd(sessionId);
    out["secretKeyBase64"] = toStd(secretKeyBase64);
    out["browser"] = toStd(browser.name());
    return out;
}

// The call to secret receives the field's name alone, so the key itself cannot reach the text.
QString AuthorizedSessions::toString() const {
    return TextForm(QStringLiteral("AuthorizedSessions"))
        .field("sessionId", sessionId)
        .secret("secretKeyBase64")
        .raw("browser", browser.toString())
        .str();
}

BrowserExtensionQuickModeCache BrowserExtensionQuickModeCache::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "BrowserExtensionQuickModeCache");
    BrowserExtensionQuickModeCache cache;
    cache.port = jsonread::requiredStrictInt(obj, "port");
    // Checked on the 64-bit value as read, so 65536 is refused here and cannot wrap to 0 in a
    // later 16-bit port.
    if (cache.port < 1 || cache.port > 65535) throw JsonFormatError("port", "not a TCP port");
    const Json& sessions = jsonread::requiredArray(obj, "authorizedSessions");
    cache.authorizedSessions.reserve(sessions.size());
    for (const Json& s : sessions) cache.authorizedSessions.push_back(AuthorizedSessions::fromMap(jsonread::object(s, "authorizedSessions")));
    return cache;
}

Json BrowserExtensionQuickModeCache::toJson() const {
    Json out = Json::object();
    // The port must have been set by now, since fromJson refuses the default 0.
    out["port"] = port;
    // Starts as an array so that a cache without sessions writes [] and not null; fromJson
    // requires an array under this key.
    Json sessions = Json::array();
    for (const auto& s : authorizedSessions) sessions.push_back(s.toMap());
    out["authorizedSessions"] = std::move(sessions);
    return out;
}

QString BrowserExtensionQuickModeCache::toString() const {
    QStringList sessions;
    for (const auto& s : authorizedSessions) sessions.append(s.toString());
    return TextForm(QStringLiteral("BrowserExtensionQuickModeCache"))
        .field("port", port)
        .raw("authorizedSessions", QLatin1Char('[') + sessions.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}
