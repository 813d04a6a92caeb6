/*
 * Splits a remembered cache in two: the settings value lists the port, session ids and browsers,
 * while each session's key sits in the secret store under its id. A write becomes a target with a
 * ticket, is merged into the single waiting slot, and is carried out by one drain loop that marks
 * the tickets done. Reads bypass that queue and go straight to the settings and the store, so they
 * can overlap a write. The two sides share a table of keys known to be stored, which saves
 * repeated writes, and a removal counter, which keeps an overlapping read from recording an item
 * that has just been removed.
 */
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/SessionSecretStore.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/SingleFlight.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <memory>
#include <utility>

namespace {

QString cacheKey() { return QString::fromLatin1(PreferenceKeys::kBrowserExtensionQuickModeCache); }

bool& unavailableLogged() {
    static bool logged = false;
    return logged;
}

// The flag is set before logging and stays set until resetUnavailableLog clears it, so reads and
// writes together give one line.
void logUnavailableOnce() {
    if (unavailableLogged()) return;
    unavailableLogged() = true;
    addLog(QStringLiteral(
        "BrowserExtensionUnsafeConfigPersistor: no secret store available, browser-extension sessions are not remembered"));
}

// Thrown by readStored for values of the right JSON type but outside the accepted range;
// readStoredCache catches it, reports it and answers none.
class DamagedQuickModeCache final : public ProgrammingError {
public:
    DamagedQuickModeCache() : ProgrammingError(QStringLiteral("The stored quick-mode cache is damaged.")) {}
};

// The stored value without keys: the port and each session's id and browser.
using StoredSessions = std::vector<std::pair<QString, BrowserApp>>;
struct StoredCache {
    int64_t port = 0;
    StoredSessions sessions;
};

// Accepts the value whole or not at all: one bad entry throws and discards the sessions already
// parsed.
StoredCache readStored(const Json& value) {
    const Json& map = jsonread::object(value, "BROWSER_EXTENSION_QUICK_MODE_CACHE");
    StoredCache stored;
    stored.port = jsonread::requiredStrictInt(map, "port");
    // Ports 1 and 65535 pass; 0 and 65536 are rejected.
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
    // This read stands outside the try, so an exception from the settings storage reaches the
    // caller, while one raised in parsing is reported and becomes none.
    const std::optional<Json> value = co_await SimpleStorage::get<Json>(cacheKey());
    if (!value) co_return std::nullopt;
    try {
        co_return readStored(*value);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
    co_return std::nullopt;
}

// Must stay the mirror of readStored: the same field names, and a browser name that
// BrowserApp::fromName can turn back.
Json storedJson(int64_t port, const StoredSessions& sessions) {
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

// The items this run knows the secret store in use to hold (written or read),
// with their key: an unchanged key is not written again. Another store in
// place starts with none known.
QHash<QString, QString>& knownItems() {
    // A weak pointer lets the table recognise its store without keeping it alive. Going through
    // knownItems() for each access matters, because this is where a changed store empties the
    // table.
    static std::weak_ptr<SessionSecretStore> owner;
    static QHash<QString, QString> items;
    const std::shared_ptr<SessionSecretStore> current = SessionSecretStore::current();
    if (owner.lock() != current) {
        items.clear();
        owner = current;
    }
    return items;
}

// Counts removals, so that a read that ran across one records nothing.
uint64_t& removalCount() {
    static uint64_t count = 0;
    return count;
}

// Takes the ids by reference across its awaits, so the caller must keep the set alive until the
// task completes; both callers await it at once with a local set.
QCoro::Task<> removeItems(const QSet<QString>& sessionIds) {
    const auto store = SessionSecretStore::current();
    for (const QString& sessionId : sessionIds) {
        // Raised before the await, so a readKeys suspended at that moment sees a different count
        // even if this removal has not finished.
        ++removalCount();
        const SessionSecretStore::Outcome outcome = co_await store->remove(sessionId);
        if (outcome == SessionSecretStore::Outcome::unavailable) {
            logUnavailableOnce();
            co_return;
        }
        // An item whose removal failed stays in the table if it was there, and the next
        // writeSessions or removeAll picks its id up again from the table's keys.
        if (outcome == SessionSecretStore::Outcome::ok) knownItems().remove(sessionId);
    }
}

// Keys go to the store first, then dropped items are removed, and the settings value is replaced
// last, so a session is listed only after its key was accepted or already known.
QCoro::Task<> writeSessions(int64_t port, const std::vector<AuthorizedSessions>& sessions) {
    const std::optional<StoredCache> previous = co_await readStoredCache();
    const auto store = SessionSecretStore::current();
    StoredSessions kept;
    QSet<QString> keptIds;
    for (const AuthorizedSessions& session : sessions) {
        // The iterator is used only before the await below; another coroutine may change the table
        // while this one is suspended.
        const auto known = knownItems().constFind(session.sessionId);
        if (known == knownItems().constEnd() || *known != session.secretKeyBase64) {
            const SessionSecretStore::Outcome outcome = co_await store->write(session.sessionId, session.secretKeyBase64);
            if (outcome == SessionSecretStore::Outcome::unavailable) {
                logUnavailableOnce();
                // Sessions accepted earlier in this loop are given up too, leaving an empty list
                // to be saved with the port.
                kept.clear();
                keptIds.clear();
                break;
            }
            if (outcome != SessionSecretStore::Outcome::ok) {
                // After a failed write it is uncertain which key the store holds, so the entry is
                // forgotten and the next attempt writes again.
                knownItems().remove(session.sessionId);
                continue;
            }
            knownItems().insert(session.sessionId, session.secretKeyBase64);
        }
        kept.emplace_back(session.sessionId, session.browser);
        keptIds.insert(session.sessionId);
    }
    // Joins the ids listed in settings with those known in this run, then takes away the kept
    // ones. With a and b listed, b and c known, and b kept, the items of a and c are removed.
    QSet<QString> dropped;
    if (previous) {
        for (const auto& entry : previous->sessions) dropped.insert(entry.first);
    }
    for (const QString& sessionId : knownItems().keys()) dropped.insert(sessionId);
    dropped.subtract(keptIds);
    co_await removeItems(dropped);
    // The comparison includes the order of the sessions, so the same sessions in another order are
    // saved again.
    if (previous && previous->port == port && previous->sessions == kept) co_return;
    co_await SimpleStorage::set<Json>(cacheKey(), storedJson(port, kept));
}

QCoro::Task<> writePort(int64_t port) {
    const std::optional<StoredCache> previous = co_await readStoredCache();
    if (previous && previous->port == port) co_return;
    const Json value = storedJson(port, previous ? previous->sessions : StoredSessions{});
    co_await SimpleStorage::set<Json>(cacheKey(), value);
}

QCoro::Task<> removeAll() {
    const std::optional<StoredCache> previous = co_await readStoredCache();
    QSet<QString> ids;
    if (previous) {
        for (const auto& entry : previous->sessions) ids.insert(entry.first);
    }
    // Known items are added because the settings may be absent or damaged, or may not list an item
    // that is still stored.
    for (const QString& sessionId : knownItems().keys()) ids.insert(sessionId);
    co_await removeItems(ids);
    co_await SimpleStorage::set<Json>(cacheKey(), std::nullopt);
}

// ---- the queue of writes ----

struct WriteTicket {
    bool done = false;
    std::exception_ptr error;
};

// A state to write, with the callers that wait for it.
struct WriteTarget {
    enum class Kind { sessions, removal, port };
    Kind kind = Kind::sessions;
    int64_t port = 0;
    std::vector<AuthorizedSessions> sessions;
    std::vector<std::shared_ptr<WriteTicket>> tickets;
};

struct WriteQueue {
    std::optional<WriteTarget> waiting;
    SingleFlight running;
};

WriteQueue& writeQueue() {
    static WriteQueue queue;
    return queue;
}

// target merged into the state already waiting: the later state wins, a port
// alone changes only the port of the waiting state.
WriteTarget merged(WriteTarget target, std::optional<WriteTarget> waiting) {
    // A port 6000 arriving on waiting sessions [a] with port 5000 gives sessions [a] with port
    // 6000. Arriving on a waiting removal, it gives an empty session list with port 6000, and
    // writeSessions then still removes the old items.
    if (!waiting) return target;
    // Tickets are collected before target may be overwritten by the waiting state, so callers of
    // both states are answered.
    std::vector<std::shared_ptr<WriteTicket>> tickets = std::move(waiting->tickets);
    tickets.insert(tickets.end(), target.tickets.begin(), target.tickets.end());
    if (target.kind == WriteTarget::Kind::port && waiting->kind != WriteTarget::Kind::port) {
        const int64_t port = target.port;
        // After a removal: a cache holding the port alone.
        const bool afterRemoval = waiting->kind == WriteTarget::Kind::removal;
        target = std::move(*waiting);
        target.kind = WriteTarget::Kind::sessions;
        if (afterRemoval) target.sessions.clear();
        target.port = port;
    }
    target.tickets = std::move(tickets);
    return target;
}

QCoro::Task<> writeTarget(const WriteTarget& target) {
    switch (target.kind) {
    case WriteTarget::Kind::sessions: co_await writeSessions(target.port, target.sessions); break;
    case WriteTarget::Kind::removal: co_await removeAll(); break;
    case WriteTarget::Kind::port: co_await writePort(target.port); break;
    }
}

// Writes the waiting states until none is left; never fails (each failure
// goes to the callers of its state).
QCoro::Task<> drainWrites() {
    while (writeQueue().waiting) {
        const WriteTarget target = std::move(*writeQueue().waiting);
        // The slot is emptied before the write starts, so calls made during it form a new state
        // for the next round instead of altering the one being written.
        writeQueue().waiting.reset();
        std::exception_ptr error;
        try {
            QCoro::Task<> writing = writeTarget(target);
            co_await std::move(writing);
        } catch (...) {
            // Holding the failure here lets the loop go on to the next state, and every ticket of
            // this one receives the same error.
            error = std::current_exception();
        }
        for (const auto& ticket : target.tickets) {
            ticket->done = true;
            ticket->error = error;
        }
    }
}

QCoro::Task<> enqueueWrite(WriteTarget target) {
    auto ticket = std::make_shared<WriteTicket>();
    target.tickets.push_back(ticket);
    WriteQueue& queue = writeQueue();
    queue.waiting = merged(std::move(target), std::move(queue.waiting));
    // The ticket, not the end of a drain, decides completion: if a drain ends without having
    // written this state, another is run.
    while (!ticket->done) {
        QCoro::Task<> draining = queue.running.run([] { return drainWrites(); });
        co_await std::move(draining);
    }
    if (ticket->error) std::rethrow_exception(ticket->error);
}

}  // namespace

QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> BrowserExtensionUnsafeConfigPersistor::getCache() {
    std::optional<BrowserExtensionQuickModeCache> cache = co_await getCacheWithoutKeys();
    if (!cache) co_return std::nullopt;
    cache->authorizedSessions = co_await readKeys(std::move(cache->authorizedSessions));
    co_return cache;
}

QCoro::Task<std::optional<BrowserExtensionQuickModeCache>> BrowserExtensionUnsafeConfigPersistor::getCacheWithoutKeys() {
    const std::optional<StoredCache> stored = co_await readStoredCache();
    if (!stored) co_return std::nullopt;
    BrowserExtensionQuickModeCache cache;
    cache.port = stored->port;
    for (const auto& [sessionId, browser] : stored->sessions) cache.authorizedSessions.push_back({sessionId, QString(), browser});
    co_return cache;
}

QCoro::Task<std::vector<AuthorizedSessions>> BrowserExtensionUnsafeConfigPersistor::readKeys(
    std::vector<AuthorizedSessions> sessions) {
    const auto store = SessionSecretStore::current();
    // Compared again after the loop: if the count moved from 4 to 5 meanwhile, the keys are still
    // returned but none is recorded as known.
    const uint64_t removalsBefore = removalCount();
    std::vector<AuthorizedSessions> keyed;
    for (AuthorizedSessions& session : sessions) {
        const SessionSecretStore::ReadResult read = co_await store->read(session.sessionId);
        if (read.outcome == SessionSecretStore::Outcome::unavailable) {
            logUnavailableOnce();
            // Sessions read before the store became unavailable are still returned.
            break;
        }
        // A session without a usable key cannot be restored.
        if (read.outcome != SessionSecretStore::Outcome::ok) continue;
        // Invalid Base64 decodes to an empty array, which the size check below then rejects. A key
        // of 44 characters with one padding sign gives 32 bytes and passes.
        const QByteArray key = QByteArray::fromBase64(read.secret.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (key.size() != 32 && key.size() != 64) continue;
        session.secretKeyBase64 = read.secret;
        keyed.push_back(std::move(session));
    }
    // Known to be stored, unless a removal ran meanwhile.
    if (removalCount() == removalsBefore) {
        for (const AuthorizedSessions& session : keyed) knownItems().insert(session.sessionId, session.secretKeyBase64);
    }
    co_return keyed;
}

QCoro::Task<> BrowserExtensionUnsafeConfigPersistor::setCache(int64_t port,
                                                              std::vector<AuthorizedSessions> authorizedSessions) {
    WriteTarget target{WriteTarget::Kind::sessions, port, std::move(authorizedSessions), {}};
    QCoro::Task<> writing = enqueueWrite(std::move(target));
    co_await std::move(writing);
}

QCoro::Task<> BrowserExtensionUnsafeConfigPersistor::setPort(int64_t port) {
    WriteTarget target{WriteTarget::Kind::port, port, {}, {}};
    QCoro::Task<> writing = enqueueWrite(std::move(target));
    co_await std::move(writing);
}

QCoro::Task<> BrowserExtensionUnsafeConfigPersistor::removeCache() {
    addLog(QStringLiteral("BrowserExtensionUnsafeConfigPersistor.removeCache"));
    // The port 0 is a filler: writeTarget passes no port to removeAll, and merged replaces it when
    // a port follows.
    WriteTarget target{WriteTarget::Kind::removal, 0, {}, {}};
    QCoro::Task<> writing = enqueueWrite(std::move(target));
    co_await std::move(writing);
}

void BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog() { unavailableLogged() = false; }

void BrowserExtensionUnsafeConfigPersistor::forgetKnownItems() { knownItems().clear(); }
