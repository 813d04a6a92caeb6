#pragma once

// The remembered quick-mode sessions of the browser-extension bridge. The
// settings key "BROWSER_EXTENSION_QUICK_MODE_CACHE" holds
// {"port", "authorizedSessions": [{"sessionId", "browser"}]}; each session's
// key is kept in the secret store (SessionSecretStore), one item per session
// id, and never in the settings file.
//
// - getCache: the port and the sessions whose key the secret store still
//   holds (a session without its key is dropped); none without a cache. A
//   damaged value is reported under "BrowserExtensionUnsafeConfigPersistor.getCache"
//   and read as none.
// - setCache: the sessions' keys written, the items of sessions no longer
//   listed removed, then the settings value replaced. Without a secret store
//   only the port is remembered (no session, logged once per run); a session
//   whose key could not be stored is left out.
// - removeCache: logs "BrowserExtensionUnsafeConfigPersistor.removeCache",
//   removes the listed sessions' items, then the settings key.

#include "business_logic/external_models/brower_extension_quick_mode_cache/BrowserExtensionQuickModeCache.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class BrowserExtensionUnsafeConfigPersistor {
public:
    static QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> getCache();
    static QCoro::Task<> setCache(int64_t port, std::vector<AuthorizedSessions> authorizedSessions);
    static QCoro::Task<> removeCache();

    // Tests: the "logged once" of a missing secret store may be logged again.
    static void resetUnavailableLog();
};
