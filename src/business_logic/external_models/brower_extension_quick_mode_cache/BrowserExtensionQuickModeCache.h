#pragma once

// What the browser-extension bridge keeps between runs for its quick mode: the
// port of its local server and the sessions it had authorised. Session keys are
// secrets: whoever stores this record keeps them protected at rest, and the
// text forms never show them.
// JSON: {"port", "authorizedSessions": [{"sessionId", "secretKeyBase64", "browser"}]}.

#include "business_logic/external_models/browsers/BrowserApp.h"
#include "business_logic/services/foundation/Json.h"

#include <cstdint>
#include <vector>

struct AuthorizedSessions {
    QString sessionId;
    QString secretKeyBase64;
    BrowserApp browser = BrowserApp::unknown;

    bool operator==(const AuthorizedSessions&) const = default;

    // All three keys required texts; a browser name that is not exactly one
    // of BrowserApp's gives unknown.
    static AuthorizedSessions fromMap(const Json& map);
    Json toMap() const;
    QString toString() const;
};

struct BrowserExtensionQuickModeCache {
    int64_t port = 0;
    std::vector<AuthorizedSessions> authorizedSessions;

    bool operator==(const BrowserExtensionQuickModeCache&) const = default;

    // "port" an integer (a TCP port, 1 to 65535) and "authorizedSessions" an
    // array, both required. JsonTypeError / JsonFormatError.
    static BrowserExtensionQuickModeCache fromJson(const Json& map);
    Json toJson() const;
    QString toString() const;
};
