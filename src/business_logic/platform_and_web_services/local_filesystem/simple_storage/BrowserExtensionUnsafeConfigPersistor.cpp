#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/SessionSecretStore.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QSet>

#include <exception>
#include <utility>

namespace {

QString cacheKey() { return QString::fromLatin1(PreferenceKeys::kBrowserExtensionQuickModeCache); }

bool& unavailableLogged() {
    static bool logged = false;
    return logged;
}

void logUnavailableOnce() {
    if (unavailableLogged()) return;
    unavailableLogged() = true;
    addLog(QStringLiteral(
        "BrowserExtensionUnsafeConfigPersistor: no secret store available, browser-extension sessions are not remembered"));
}

class DamagedQuickModeCache final : public ProgrammingError {
public:
    DamagedQuickModeCache() : ProgrammingError(QStringLiteral("The stored quick-mode cache is damaged.")) {}
};

// The stored value without keys: the port and each session's id and browser.
struct StoredCache {
    int64_t port = 0;
    std::vector<std::pair<QString, BrowserApp>> sessions;
};

StoredCache readStored(const Json& value) {
    const Json& map = jsonread::object(value, "BROWSER_EXTENSION_QUICK_MODE_CACHE");
    StoredCache stored;
    stored.port = jsonread::requiredStrictInt(map, "port");
    if (stored.port < 1 || stored.port > 65535) throw DamagedQuickModeCache();
    for (const Json& entry : jsonread::requiredArray(map, "authorizedSessions")) {
        const Json& session = jsonread::object(entry, "authorizedSessions[]");
        const QString sessionId = jsonread::requiredString(session, "sessionId");
        if (sessionId.isEmpty()) throw DamagedQuickModeCache();
        stored.sessions.emplace_back(sessionId, BrowserApp::fromName(jsonread::requiredString(session, "browser")));
    }
    return stored;
}

// The stored value, none when absent or damaged (reported).
QCoro::Task<std::optional<StoredCache>> readStoredCache() {
    const std::optional<Json> value = co_await SimpleStorage::get<Json>(cacheKey());
    if (!value) co_return std::nullopt;
    try {
        co_return readStored(*value);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
    co_return std::nullopt;
}

Json storedJson(int64_t port, const std::vector<std::pair<QString, BrowserApp>>& sessions) {
    Json map = Json::object();
    map["port"] = port;
    Json list = Json::array();
    for (const auto& [sessionId, browser] : sessions) {
        Json session = Json::object();
        session["sessionId"] = sessionId.toStdString();
        session["browser"] = browser.name().toStdString();
        list.push_back(std::move(session));
    }
    map["authorizedSessions"] = std::move(list);
    return map;
}

QCoro::Task<> removeItems(const QSet<QString>& sessionIds) {
    const auto store = SessionSecretStore::current();
    for (const QString& sessionId : sessionIds) {
        const SessionSecretStore::Outcome outcome = co_await store->remove(sessionId);
        if (outcome == SessionSecretStore::Outcome::unavailable) {
            logUnavailableOnce();
            co_return;
        }
    }
}

}  // namespace

QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> BrowserExtensionUnsafeConfigPersistor::getCache() {
    const std::optional<StoredCache> stored = co_await readStoredCache();
    if (!stored) co_return std::nullopt;
    BrowserExtensionQuickModeCache cache;
    cache.port = stored->port;
    const auto store = SessionSecretStore::current();
    for (const auto& [sessionId, browser] : stored->sessions) {
        const SessionSecretStore::ReadResult read = co_await store->read(sessionId);
        if (read.outcome == SessionSecretStore::Outcome::unavailable) {
            logUnavailableOnce();
            break;
        }
        // A session without a usable key cannot be restored.
        if (read.outcome != SessionSecretStore::Outcome::ok) continue;
        const QByteArray key = QByteArray::fromBase64(read.secret.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (key.size() != 32 && key.size() != 64) continue;
        cache.authorizedSessions.push_back({sessionId, read.secret, browser});
    }
    co_return cache;
}

QCoro::Task<> BrowserExtensionUnsafeConfigPersistor::setCache(int64_t port,
                                                              std::vector<AuthorizedSessions> authorizedSessions) {
    const std::optional<StoredCache> previous = co_await readStoredCache();
    const auto store = SessionSecretStore::current();
    std::vector<std::pair<QString, BrowserApp>> kept;
    QSet<QString> keptIds;
    for (const AuthorizedSessions& session : authorizedSessions) {
        const SessionSecretStore::Outcome outcome = co_await store->write(session.sessionId, session.secretKeyBase64);
        if (outcome == SessionSecretStore::Outcome::unavailable) {
            logUnavailableOnce();
            kept.clear();
            keptIds.clear();
            break;
        }
        if (outcome != SessionSecretStore::Outcome::ok) continue;
        kept.emplace_back(session.sessionId, session.browser);
        keptIds.insert(session.sessionId);
    }
    if (previous) {
        QSet<QString> dropped;
        for (const auto& entry : previous->sessions) {
            if (!keptIds.contains(entry.first)) dropped.insert(entry.first);
        }
        co_await removeItems(dropped);
    }
    co_await SimpleStorage::set<Json>(cacheKey(), storedJson(port, kept));
}

QCoro::Task<> BrowserExtensionUnsafeConfigPersistor::removeCache() {
    addLog(QStringLiteral("BrowserExtensionUnsafeConfigPersistor.removeCache"));
    const std::optional<StoredCache> previous = co_await readStoredCache();
    if (previous) {
        QSet<QString> ids;
        for (const auto& entry : previous->sessions) ids.insert(entry.first);
        co_await removeItems(ids);
    }
    co_await SimpleStorage::set<Json>(cacheKey(), std::nullopt);
}

void BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog() { unavailableLogged() = false; }
