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
// - getCacheWithoutKeys: the same from the settings file alone (every key
//   empty), without asking the secret store; readKeys then gives those of the
//   sessions whose key the secret store holds, with it.
// - setCache: the sessions' keys written, the items of sessions no longer
//   listed removed, then the settings value replaced. Without a secret store
//   only the port is remembered (no session, logged once per run); a session
//   whose key could not be stored is left out.
// - setPort: the settings value's port replaced (a cache without sessions
//   when there was none); the secret store is not asked.
// - removeCache: logs "BrowserExtensionUnsafeConfigPersistor.removeCache",
//   removes the listed sessions' items, then the settings key.
//
// The three writes go through one queue: one runs at a time, and the states
// asked for while it runs collapse into the latest (a later setCache or
// removeCache replaces an earlier one not yet started; setPort changes only
// the port of the state waiting). Each call completes once its state, or one
// that replaced it, has been written, and fails with that write's failure.
// Only what changed reaches the secret store: an item this run wrote or read
// with the same key is not written again.

#include "business_logic/external_models/brower_extension_quick_mode_cache/BrowserExtensionQuickModeCache.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class BrowserExtensionUnsafeConfigPersistor {
public:
    static QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> getCache();
    static QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> getCacheWithoutKeys();
    static QCoro::Task<std::vector<AuthorizedSessions>> readKeys(std::vector<AuthorizedSessions> sessions);
    static QCoro::Task<> setCache(int64_t port, std::vector<AuthorizedSessions> authorizedSessions);
    static QCoro::Task<> setPort(int64_t port);
    static QCoro::Task<> removeCache();

    // Tests: the "logged once" of a missing secret store may be logged again.
    static void resetUnavailableLog();
    // Tests: as at the start of a run, no item of the secret store is known.
    static void forgetKnownItems();
};
