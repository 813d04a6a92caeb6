#pragma once

// The personal server for tests: a FakeHttpServer whose routes are handlers
// over one state record (FakePersonalServerState) that tests read and change.
// It keeps, per server vault, the authentication code, the event log (server
// index to encrypted payload and storage date) and the devices that called
// (what each last reported, its dates, whether it is revoked), and answers
// like the personal server:
//
// - "create-perso-vault" makes a vault ("perso-vault-<n>") for the code sent;
// - "get-perso-vault-events" gives the events above "lastEventIndex" plus the
//   ones this device last reported missing (ascending index), and in
//   "otherDevicesMissingEventIds" the union of what the other devices that are
//   not revoked last reported missing;
// - "update-perso-vault-events" appends the queued events in "tempId" order
//   after the highest index held, answers "insertedEventIdsMap" (tempId as a
//   decimal text to index, in tempId order) and replaces the payloads named by
//   "encryptedMissingEvents" (an index the log does not hold is only noted);
// - "update-device-sync-status" keeps the device's "lastEventIndex" and
//   "missingEventIds" (answer: 200 with an empty body);
// - "get-device-sync-statuses" lists the devices that are not revoked;
// - "get-all-perso-vault-events" gives the whole log;
// - "revoke-device" marks a device revoked; "acknowledge-shared-vault-revocation"
//   notes the shared vault id;
// - "checkPartner" answers 204 for the addresses in `partners`, 404 otherwise.
// A device is known from its first call that names it ("deviceIndex"), which
// stamps its creation date; every call stamps its activity date and version.
// A revoked device gets 403 {"error": "device_revoked"}, an unknown vault or
// a wrong code 403 {"error": "unknown_vault"} / {"error": "wrong_auth_code"},
// a body lacking a key or with a key of another JSON type 400
// {"error": "bad_request"} (the route is then listed in badRequests). Dates
// come from the state's clock, which stays put unless the test moves it.
//
//     FakePersonalServer fake;
//     TessarynApi api(version, fake.origin());         // and the HTTP layer set up for fake.origin()
//     const QString vaultId = fake.state().createVault("auth-code");
//     fake.state().appendEvent(vaultId, "k002-payload");
//     fake.serverErrorNext("update-perso-vault-events", FaultTiming::afterEffect);
//     fake.insertedMapFaultNext(InsertedMapFault::shortMap);
//     fake.garbleNext(/*deviceIndex*/ 1, /*eventIndex*/ 2);
//     EXPECT_EQ(fake.state().vault(vaultId).payloads(), ...);
//     EXPECT_EQ(fake.countOf("update-perso-vault-events"), 1u);
//
// Faults come in two kinds. Answers that replace a route's own, before its
// effect (nothing changes) or after it (the change is made, the answer is
// lost): failNext and its short forms (500, a "<!DOCTYPE html>" page with
// 200, a dropped or reset connection, no answer, "device_revoked"), and a
// connection reset in the middle of the request's body. And changes to the
// route's own answer after its effect: delayNext, and rewriteNext with the
// ready-made rewrites (the "insertedEventIdsMap" faults, an event served twice
// or also at a new index, garbage "encryptedData" at one index for one device,
// an unparseable "createdAt"). Every fault is used up by the answers it
// changes (`times`, default one); several faults of a route apply in the
// order they were given.
//
// Other routes of the personal server (shared vaults, trusted contacts,
// one-time transfers, ...) are added the same way: their state goes into
// FakePersonalServerState (or a companion holding a reference to the fake),
// their handlers into one register function using handle(), authorize() and
// deviceRefusal(); every fault above then works on them by route name.

#include "business_logic/services/foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

// One event of a vault's log.
struct FakePersoEvent {
    QString encryptedData;
    QDateTime createdAt;         // when the server stored it (UTC)
    int64_t deviceIndex = -1;    // the device that uploaded it (-1: put there by the test)
    int replacements = 0;        // times its payload was replaced by "encryptedMissingEvents"
};

// One device of a vault, as the server knows it.
struct FakePersoDevice {
    QString appVersion;
    int64_t lastEventIndex = -1;
    std::vector<int64_t> missingEventIds;
    QDateTime createdAt;
    QDateTime activeAt;
    bool revoked = false;
};

struct FakePersoVault {
    QString syncAuthCode;
    std::map<int64_t, FakePersoEvent> log;
    std::map<int64_t, FakePersoDevice> devices;
    // Indexes of "encryptedMissingEvents" the log did not hold (ignored).
    std::vector<int64_t> unknownMissingEventUploads;
    // "acknowledge-shared-vault-revocation" calls, by shared vault id, in order.
    std::vector<QString> acknowledgedSharedVaultRevocations;

    // The index the next appended event gets: after the highest held, 0 for an empty log.
    int64_t nextIndex() const { return log.empty() ? 0 : log.rbegin()->first + 1; }
    // The payloads in index order.
    std::vector<QString> payloads() const;
    // The indexes held, ascending.
    std::vector<int64_t> indexes() const;
};

struct FakePersonalServerState {
    // Server vaults by id ("vaultSyncId" / "vaultId").
    std::map<QString, FakePersoVault> vaults;
    int createdVaults = 0;
    // The server's clock: every date it stamps (UTC). Tests move it.
    QDateTime clock = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Routes whose request body lacked a key or had one of another JSON type, in order.
    std::vector<QString> badRequests;
    // "checkPartner" answers 204 for these addresses ("dataReceiverUrl"), 404 for any other.
    std::set<QString> partners;
    // "set-device-socket-port": the device and port of each announcement, in order.
    std::vector<std::pair<QString, int64_t>> deviceSocketPorts;

    // A new vault with this code, as "create-perso-vault" makes it; its id.
    QString createVault(const QString& syncAuthCode);
    // The vault of this id (std::out_of_range when there is none).
    FakePersoVault& vault(const QString& vaultId);
    // The only vault (std::logic_error unless there is exactly one).
    FakePersoVault& onlyVault();
    // Appends an event as if a device had uploaded it; its index.
    int64_t appendEvent(const QString& vaultId, const QString& encryptedData, int64_t deviceIndex = -1);
    // "2024-01-01T00:00:00.000Z": the text form of the server's dates.
    static QString dateText(const QDateTime& date);
};

// How "insertedEventIdsMap" is spoiled (the events are stored all the same).
enum class InsertedMapFault {
    shortMap,        // the last entry left out
    wrongKey,        // the last entry under a tempId that was not sent
    reordered,       // the entries in reverse order (a sound answer)
    duplicateValue,  // the last entry given the first entry's index
};

class FakePersonalServer {
public:
    // A route's work: reads the request body (a JSON object), changes the
    // state, gives the answer.
    using RouteHandler = std::function<FakeReply(const Json& body, FakePersonalServerState& state)>;
    // Changes a route's JSON answer (the request's body at hand); false when
    // it found nothing to change, which does not use the fault up.
    using AnswerRewrite = std::function<bool(const Json& request, Json& answer)>;
    // Called after a route made its effect, before it answers.
    using AppliedHook = std::function<void(const Json& body)>;

    // The device's event fetch, the route the event faults change by default.
    static inline const QString kGetEventsRoute = QStringLiteral("get-perso-vault-events");

    FakePersonalServer();
    // Over TLS with this server configuration (see TestCertificates).
    explicit FakePersonalServer(const QSslConfiguration& tls);
    ~FakePersonalServer();
    FakePersonalServer(const FakePersonalServer&) = delete;
    FakePersonalServer& operator=(const FakePersonalServer&) = delete;

    FakeHttpServer& http() { return m_http; }
    FakePersonalServerState& state() { return m_state; }
    // The personal service origin to give the client ("http://127.0.0.1:<port>").
    QString origin() const { return m_http.origin(); }
    // "/api/" + route for the first version's routes, "/api2/" + route otherwise.
    static QString pathOf(const QString& route);

    // ---- routes ----
    // Installs (or replaces) the handler of a route.
    void handle(const QString& route, RouteHandler handler);
    // Calls hook after each effect of the route (none: removes it); a crash
    // test kills its child there, the server having applied the request.
    void whenApplied(const QString& route, AppliedHook hook);

    // ---- recorder ----
    std::vector<RecordedRequest> requestsTo(const QString& route) const { return m_http.requestsTo(pathOf(route)); }
    std::size_t countOf(const QString& route) const { return requestsTo(route).size(); }
    // The bodies the route received, in order.
    std::vector<Json> bodiesOf(const QString& route) const;

    // ---- faults replacing the route's answer ----
    void failNext(const QString& route, FakeReply reply, FaultTiming timing = FaultTiming::beforeEffect,
                  int times = 1);
    // 500 with a JSON body.
    void serverErrorNext(const QString& route, FaultTiming timing, int times = 1);
    // 200 with a body starting "<!DOCTYPE html>".
    void htmlPageNext(const QString& route, FaultTiming timing, int times = 1);
    // The connection closed without an answer, the effect made.
    void dropConnectionAfterEffectNext(const QString& route, int times = 1);
    // The connection reset (TCP reset) without an answer, before the effect
    // (the whole request read, nothing changed) or after it.
    void resetConnectionNext(const QString& route, FaultTiming timing, int times = 1);
    // The connection reset while the request's body arrives, once more than
    // afterBodyBytes of it came: the route never sees the request (the fake's
    // http().cutRequests() lists it).
    void resetDuringBodyNext(const QString& route, qint64 afterBodyBytes, int times = 1);
    // No answer at all: the connection stays open until the client gives up.
    void noAnswerNext(const QString& route, FaultTiming timing = FaultTiming::afterEffect, int times = 1);
    // 403 {"error": "device_revoked"}, nothing changed (to revoke a device for
    // good, set its `revoked`).
    void deviceRevokedNext(const QString& route, int times = 1);

    // ---- faults changing the route's own answer (after its effect) ----
    // The answer goes out after this delay (within or beyond the client's time-out).
    void delayNext(const QString& route, std::chrono::milliseconds delay, int times = 1);
    // Any change of the JSON answer of a route (for faults not listed here).
    void rewriteNext(const QString& route, AnswerRewrite rewrite, int times = 1);
    // "update-perso-vault-events": "insertedEventIdsMap" spoiled.
    void insertedMapFaultNext(InsertedMapFault fault, int times = 1);
    // An event fetch (by default "get-perso-vault-events"; also
    // "get-all-perso-vault-events", "get-shared-vault-events"): the event at
    // eventIndex served twice in a row.
    void serveTwiceNext(int64_t eventIndex, int times = 1, const QString& route = kGetEventsRoute);
    // An event fetch: the event at eventIndex served again under newIndex.
    void serveAlsoAtNext(int64_t eventIndex, int64_t newIndex, int times = 1, const QString& route = kGetEventsRoute);
    // "get-perso-vault-events": garbage "encryptedData" at eventIndex in the
    // answers to deviceIndex (only the answers holding that index use it up).
    void garbleNext(int64_t deviceIndex, int64_t eventIndex, int times = 1);
    // Every "createdAt" of the route's answer (events, devices) made unparseable.
    void unparseableCreatedAtNext(const QString& route, int times = 1);

    // ---- building blocks of handlers ----
    // The vault named by body[idKey] whose code is body[codeKey]; otherwise
    // *refusal is set (unknown vault, wrong code, keys missing) and null returned.
    FakePersoVault* authorize(const Json& body, const char* idKey, const char* codeKey,
                              std::optional<FakeReply>* refusal);
    // Registers the device named by body["deviceIndex"] at its first call and
    // stamps its activity; its refusal when it is revoked or the key is missing.
    std::optional<FakeReply> deviceRefusal(FakePersoVault& vault, const Json& body);
    // 400 {"error": "bad_request"}, the route listed in badRequests.
    FakeReply badRequest(const QString& route);
    // The objects of a JSON array, each with an integer under integerKey and a
    // text "encryptedData"; none when anything else is found.
    static std::optional<std::vector<std::pair<int64_t, QString>>> indexedPayloads(const Json& body, const char* key,
                                                                                   const char* integerKey);
    // A JSON array of integers; none when the key is missing or holds anything else.
    static std::optional<std::vector<int64_t>> integers(const Json& body, const char* key);

private:
    struct PendingRewrite {
        AnswerRewrite rewrite;
        int remaining = 1;
    };
    struct PendingDelay {
        std::chrono::milliseconds delay{0};
        int remaining = 1;
    };

    void registerPersoVaultRoutes();
    void registerSharedVaultRoutes();
    // The answer of a route after its pending rewrites and delay.
    FakeReply finishAnswer(const QString& route, const Json& request, FakeReply answer);

    FakeHttpServer m_http;
    FakePersonalServerState m_state;
    std::map<QString, std::deque<PendingRewrite>> m_rewrites;
    std::map<QString, std::deque<PendingDelay>> m_delays;
    std::map<QString, AppliedHook> m_appliedHooks;
};

}  // namespace testsupport
